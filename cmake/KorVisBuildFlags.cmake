# Flags every target of the project links: language level, warnings and, in
# a sanitizer build, ASan + UBSan. Per target, never global.
add_library(KorVisBuildFlags INTERFACE)
add_library(KorVisUnwrap::BuildFlags ALIAS KorVisBuildFlags)
target_compile_features(KorVisBuildFlags INTERFACE cxx_std_17)
target_compile_options(KorVisBuildFlags INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic>)
if(KORVIS_WERROR)
  target_compile_options(KorVisBuildFlags INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Werror>)
endif()
if(KORVIS_SANITIZE)
  set(_korvis_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(KorVisBuildFlags INTERFACE ${_korvis_sanitizers})
  target_link_options(KorVisBuildFlags INTERFACE ${_korvis_sanitizers})
endif()

# ThreadSanitizer, for the module's tests of the charts built on several
# threads (scripts/tsan); it cannot share a build with ASan.
option(KORVIS_SANITIZE_THREAD "Build with ThreadSanitizer" OFF)
if(KORVIS_SANITIZE_THREAD)
  if(KORVIS_SANITIZE)
    message(FATAL_ERROR "KORVIS_SANITIZE_THREAD and KORVIS_SANITIZE exclude each other")
  endif()
  set(_korvis_tsan -fsanitize=thread -fno-omit-frame-pointer)
  target_compile_options(KorVisBuildFlags INTERFACE ${_korvis_tsan})
  target_link_options(KorVisBuildFlags INTERFACE ${_korvis_tsan})
endif()
