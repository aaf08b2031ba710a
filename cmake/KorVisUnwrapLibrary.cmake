# The module: one set of objects built with hidden visibility, linked into
# the shared library KorVisUnwrap (exporting only the marked classes and
# function) and into a static library for tests of internal classes.
add_library(KorVisUnwrapObjects OBJECT)
set_target_properties(KorVisUnwrapObjects PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
target_compile_definitions(KorVisUnwrapObjects PRIVATE KorVisUnwrap_EXPORTS)
generate_export_header(KorVisUnwrapObjects
  BASE_NAME KorVisUnwrap
  EXPORT_FILE_NAME ${PROJECT_BINARY_DIR}/include/KorVisUnwrapExport.h)

set(_korvis_module_includes
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
  $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/KorVisUnwrap>)
target_include_directories(KorVisUnwrapObjects PUBLIC ${_korvis_module_includes})
target_link_libraries(KorVisUnwrapObjects PUBLIC KorVisUnwrap::KorVisPlatform PRIVATE KorVisUnwrap::BuildFlags)
# The plain-array entry point splits meshes given without faces.
target_include_directories(KorVisUnwrapObjects PRIVATE $<TARGET_PROPERTY:KorVisUnwrap::FaceSplit,INTERFACE_INCLUDE_DIRECTORIES>)

add_subdirectory(unwrap)
add_subdirectory(charts)
add_subdirectory(packing)

add_library(KorVisUnwrap SHARED $<TARGET_OBJECTS:KorVisUnwrapObjects>)
add_library(KorVisUnwrap::KorVisUnwrap ALIAS KorVisUnwrap)
set_target_properties(KorVisUnwrap PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
  INSTALL_RPATH "$ORIGIN")

add_library(KorVisUnwrapStatic STATIC $<TARGET_OBJECTS:KorVisUnwrapObjects>)
add_library(KorVisUnwrap::Static ALIAS KorVisUnwrapStatic)

foreach(_target KorVisUnwrap KorVisUnwrapStatic)
  target_include_directories(${_target} PUBLIC ${_korvis_module_includes})
  target_link_libraries(${_target} PUBLIC KorVisUnwrap::KorVisPlatform PRIVATE KorVisUnwrap::BuildFlags
    KorVisUnwrap::FaceSplit)
endforeach()
# The splitter is linked in whole but stays the module's own: none of its
# symbols is exported.
target_link_options(KorVisUnwrap PRIVATE "LINKER:--exclude-libs,$<TARGET_FILE_NAME:KorFaceSplit>")
