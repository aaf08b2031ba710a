# Flags every target of the project links: language level, warnings and, in
# a sanitizer build, ASan + UBSan. Per target, never global.
add_library(KorVisBuildFlags INTERFACE)
add_library(KorVisUnwrap::BuildFlags ALIAS KorVisBuildFlags)
target_compile_features(KorVisBuildFlags INTERFACE cxx_std_17)
target_compile_options(KorVisBuildFlags INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic>)
if(KORVIS_SANITIZE)
  set(_korvis_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(KorVisBuildFlags INTERFACE ${_korvis_sanitizers})
  target_link_options(KorVisBuildFlags INTERFACE ${_korvis_sanitizers})
endif()
