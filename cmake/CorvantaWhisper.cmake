# whisper.cpp with ggml, built from the source tree that scripts/fetch-speech-assets.sh keeps in the
# speech cache, together with the model it recognises with. It is built static (into the speech
# library) as its own subdirectory with its own flags: the project's warnings-as-errors and
# sanitizer flags live on corvanta_flags and do not reach it, and it is optimised even in Debug
# builds, where an unoptimised decoder would take many times longer than the speech it hears.
if(DEFINED ENV{CORVANTA_CACHE_DIR})
  set(corvanta_cache_default $ENV{CORVANTA_CACHE_DIR})
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(corvanta_cache_default $ENV{XDG_CACHE_HOME}/corvanta)
else()
  set(corvanta_cache_default $ENV{HOME}/.cache/corvanta)
endif()
set(CORVANTA_SPEECH_CACHE ${corvanta_cache_default}/speech CACHE PATH
  "Folder holding whisper.cpp's sources and the Whisper model (filled by scripts/fetch-speech-assets.sh)")
set(whisper_source_dir ${CORVANTA_SPEECH_CACHE}/whisper.cpp)
set(whisper_model_file ${CORVANTA_SPEECH_CACHE}/ggml-tiny-q8_0.bin)
if(NOT EXISTS ${whisper_source_dir}/.complete OR NOT EXISTS ${whisper_model_file})
  message(FATAL_ERROR "whisper.cpp or the Whisper model is missing from ${CORVANTA_SPEECH_CACHE}: "
                      "run scripts/setup.sh (make run and make test do)")
endif()

block()
  # whisper.cpp asks for an old CMake, whose option() would replace these plain variables.
  set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
  set(BUILD_SHARED_LIBS OFF)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)  # linked into a shared library
  foreach(config DEBUG RELWITHDEBINFO MINSIZEREL RELEASE)
    set(CMAKE_C_FLAGS_${config} "-O2 -DNDEBUG")
    set(CMAKE_CXX_FLAGS_${config} "-O2 -DNDEBUG")
  endforeach()
  set(WHISPER_BUILD_TESTS OFF CACHE BOOL "" FORCE)
  set(WHISPER_BUILD_EXAMPLES OFF CACHE BOOL "" FORCE)
  set(WHISPER_BUILD_SERVER OFF CACHE BOOL "" FORCE)
  set(WHISPER_ALL_WARNINGS OFF CACHE BOOL "" FORCE)
  set(WHISPER_CURL OFF CACHE BOOL "" FORCE)
  set(WHISPER_SDL2 OFF CACHE BOOL "" FORCE)
  # Portable x86-64-v3 code (AVX2, FMA, F16C, BMI2), not tuned to the machine that builds it.
  set(GGML_NATIVE OFF CACHE BOOL "" FORCE)
  foreach(feature AVX AVX2 FMA F16C BMI2)
    set(GGML_${feature} ON CACHE BOOL "" FORCE)
  endforeach()
  # ggml's own thread pool rather than OpenMP's, whose idle threads keep spinning after a decode.
  set(GGML_OPENMP OFF CACHE BOOL "" FORCE)
  set(GGML_BLAS OFF CACHE BOOL "" FORCE)
  add_subdirectory(${whisper_source_dir} ${CMAKE_BINARY_DIR}/third_party/whisper.cpp EXCLUDE_FROM_ALL SYSTEM)
endblock()

# The model and OpenAI's licence notice for its weights, beside the speech library in the build.
set(CORVANTA_WHISPER_MODEL_DIR ${CMAKE_BINARY_DIR}/speech)
configure_file(${whisper_model_file} ${CORVANTA_WHISPER_MODEL_DIR}/ggml-tiny-q8_0.bin COPYONLY)
configure_file(${CMAKE_SOURCE_DIR}/cmake/whisper-model-LICENSE ${CORVANTA_WHISPER_MODEL_DIR}/LICENSE COPYONLY)
