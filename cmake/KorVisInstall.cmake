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
