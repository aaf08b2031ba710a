# The entry functions of the fuzz targets, in libraries of their own so that
# the libFuzzer executables (fuzz/) and the replay of the regression inputs
# (tests/fuzz/) run the same code. Included from both folders.
if(NOT TARGET KorFuzzEntries)
  set(_kor_fuzz_dir ${PROJECT_SOURCE_DIR}/fuzz)
  add_library(KorFuzzEntries STATIC
    ${_kor_fuzz_dir}/KorFuzzCheck.cpp
    ${_kor_fuzz_dir}/KorFuzzPacker.cpp
    ${_kor_fuzz_dir}/KorFuzzParamOperator.cpp
    ${_kor_fuzz_dir}/KorFuzzTopology.cpp
    ${_kor_fuzz_dir}/KorFuzzUnwrap.cpp)
  target_include_directories(KorFuzzEntries PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(KorFuzzEntries PUBLIC KorVisUnwrap::Static PRIVATE KorVisBuildFlags)

  # The reader needs the tool's model input and its face splitter.
  if(TARGET KorToolIO AND TARGET KorFaceSplit)
    add_library(KorFuzzReaderEntry STATIC ${_kor_fuzz_dir}/KorFuzzModelReader.cpp)
    target_link_libraries(KorFuzzReaderEntry
      PUBLIC KorFuzzEntries KorVisTools::IO KorVisUnwrap::FaceSplit
      PRIVATE KorVisBuildFlags)
  endif()
endif()
