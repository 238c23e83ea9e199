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
