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
  add_library(KorVisUnwrap::FuzzEntries ALIAS KorFuzzEntries)
  target_include_directories(KorFuzzEntries PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(KorFuzzEntries PUBLIC KorVisUnwrap::Static PRIVATE KorVisUnwrap::BuildFlags)

  # The reader needs the tool's model input and its face splitter.
  if(TARGET KorToolIO AND TARGET KorFaceSplit)
    add_library(KorFuzzReaderEntry STATIC ${_kor_fuzz_dir}/KorFuzzModelReader.cpp)
    add_library(KorVisUnwrap::FuzzReaderEntry ALIAS KorFuzzReaderEntry)
    target_link_libraries(KorFuzzReaderEntry
      PUBLIC KorVisUnwrap::FuzzEntries KorVisUnwrap::ToolIO KorVisUnwrap::FaceSplit
      PRIVATE KorVisUnwrap::BuildFlags)
  endif()
endif()
