# Compiler flags shared by every target of the project.
add_library(corvanta_flags INTERFACE)
target_compile_options(corvanta_flags INTERFACE -Wall -Wextra)
if(CORVANTA_WERROR)
  target_compile_options(corvanta_flags INTERFACE -Werror)
endif()
if(CORVANTA_SANITIZE)
  target_compile_options(corvanta_flags INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(corvanta_flags INTERFACE -fsanitize=address,undefined)
endif()
# The fuzz build instruments everything it compiles for libFuzzer's coverage feedback and checks it
# with AddressSanitizer and UndefinedBehaviorSanitizer; only the fuzz targets link libFuzzer's main.
# clang 14 cannot emit the function-type check's prologue data for some inline functions ("Cannot
# represent a difference across sections"), so that one check is left out.
if(CORVANTA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "CORVANTA_FUZZ needs clang (configure with CC=clang CXX=clang++)")
  endif()
  target_compile_options(corvanta_flags INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  target_link_options(corvanta_flags INTERFACE -fsanitize=address,undefined)
endif()
# GCC 12's optimizer inlines std::string's copy paths (concatenation, insert, replace) and then
# reports memcpy bounds and overlaps on paths that cannot run (bounds near SIZE_MAX, offsets past
# the small-string buffer), so an optimized build prints them for ordinary string code. They are
# switched off for GCC 12's optimized builds only (Release, and RelWithDebInfo that `make run`
# builds), where they appear; Debug and sanitizer builds and other compilers keep them.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
   AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12 AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(corvanta_flags INTERFACE
    $<$<CONFIG:Release,RelWithDebInfo>:-Wno-stringop-overflow -Wno-array-bounds -Wno-restrict>)
endif()
