include(CMakePackageConfigHelpers)

install(TARGETS KorVisUnwrap KorVisPlatform EXPORT KorVisUnwrapTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/KorVisUnwrap)
install(EXPORT KorVisUnwrapTargets NAMESPACE KorVisUnwrap:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/KorVisUnwrap)
install(DIRECTORY platform unwrap charts packing DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/KorVisUnwrap
  FILES_MATCHING PATTERN "*.h" PATTERN "*_internal.h" EXCLUDE)
install(FILES ${PROJECT_BINARY_DIR}/include/KorVisUnwrapExport.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/KorVisUnwrap)

configure_package_config_file(cmake/KorVisUnwrapConfig.cmake.in
  ${PROJECT_BINARY_DIR}/KorVisUnwrapConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/KorVisUnwrap)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KorVisUnwrapConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KorVisUnwrapConfig.cmake ${PROJECT_BINARY_DIR}/KorVisUnwrapConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/KorVisUnwrap)

# The same for callers that build with pkg-config.
file(RELATIVE_PATH KORVIS_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" KORVIS_PC_TO_PREFIX "${KORVIS_PC_TO_PREFIX}")
configure_file(cmake/KorVisUnwrap.pc.in ${PROJECT_BINARY_DIR}/KorVisUnwrap.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/KorVisUnwrap.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The installed tool finds the libraries beside it in the prefix, wherever
# the prefix lies and without LD_LIBRARY_PATH.
if(TARGET korunwrap)
  file(RELATIVE_PATH _korvis_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
  set_target_properties(korunwrap PROPERTIES INSTALL_RPATH "$ORIGIN/${_korvis_bin_to_lib}")
endif()
