# Third-party libraries, all from Debian 12 packages (scripts/packages.txt).
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets DBus Test)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(CURL REQUIRED)
find_package(LibXml2 REQUIRED)

find_package(PkgConfig REQUIRED)
pkg_check_modules(CMARK REQUIRED IMPORTED_TARGET libcmark)
# Markdown pasted into a note, written as HTML by the Markdown reader Qt itself uses.
pkg_check_modules(MD4C_HTML REQUIRED IMPORTED_TARGET md4c-html)
pkg_check_modules(POPPLER_CPP REQUIRED IMPORTED_TARGET poppler-cpp)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract)
# Tesseract runs its loops with OpenMP; the vision backend adjusts the team to the system load.
find_package(OpenMP REQUIRED COMPONENTS CXX)
# X11 for the global input, key synthesis, window and screenshot backends.
pkg_check_modules(X11_BACKENDS REQUIRED IMPORTED_TARGET x11 xi xtst xext xrandr xkbcommon xfixes)
# Offline speech recognition (PocketSphinx with the en-us model) and the microphone (PulseAudio).
# Debian's sphinxbase.pc names an include folder that does not exist (/usr/include/sphinxbase), which
# an imported pkg-config target rejects, so the target is assembled from the folders that exist.
pkg_check_modules(POCKETSPHINX REQUIRED pocketsphinx)
pkg_get_variable(POCKETSPHINX_MODELDIR pocketsphinx modeldir)
set(pocketsphinx_include_dirs "")
foreach(dir ${POCKETSPHINX_INCLUDE_DIRS})
  if(IS_DIRECTORY ${dir})
    list(APPEND pocketsphinx_include_dirs ${dir})
  endif()
endforeach()
add_library(corvanta_pocketsphinx INTERFACE IMPORTED)
target_include_directories(corvanta_pocketsphinx SYSTEM INTERFACE ${pocketsphinx_include_dirs})
target_link_libraries(corvanta_pocketsphinx INTERFACE ${POCKETSPHINX_LINK_LIBRARIES})
pkg_check_modules(PULSE_SIMPLE REQUIRED IMPORTED_TARGET libpulse-simple)
# AT-SPI2 for the accessibility backend; GIO's D-Bus client for the accessibility bus status and
# the input-method frameworks.
pkg_check_modules(ATSPI_DBUS REQUIRED IMPORTED_TARGET atspi-2 gio-2.0 gio-unix-2.0)
# OpenCV's image-processing module alone: Debian's opencv4.pc (libopencv-dev) names every OpenCV
# module, so the two libraries the vision backend needs are found directly.
find_path(OPENCV_INCLUDE_DIR opencv2/imgproc.hpp PATH_SUFFIXES opencv4 REQUIRED)
find_library(OPENCV_CORE_LIBRARY opencv_core REQUIRED)
find_library(OPENCV_IMGPROC_LIBRARY opencv_imgproc REQUIRED)
add_library(corvanta_opencv_imgproc INTERFACE IMPORTED)
target_include_directories(corvanta_opencv_imgproc SYSTEM INTERFACE ${OPENCV_INCLUDE_DIR})
target_link_libraries(corvanta_opencv_imgproc INTERFACE ${OPENCV_IMGPROC_LIBRARY} ${OPENCV_CORE_LIBRARY})
find_package(Threads REQUIRED)
if(CORVANTA_TESTS)
  find_package(GTest REQUIRED)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
if(CORVANTA_BENCH)
  find_package(benchmark REQUIRED)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
include(cmake/CorvantaWhisper.cmake)
