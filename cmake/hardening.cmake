# The hardening that Debian builds its packages with, on by default for release
# builds on ELF systems: a strong stack protector, stack clash and control-flow
# protection, fortified library calls, a position-independent executable, and
# relocations read-only with every symbol bound at start (full RELRO). No build
# path is left in what is compiled.

option(MACROLIST_HARDEN "Build release builds with the hardening flags of Debian's packages" ON)

if(MACROLIST_HARDEN AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug" AND CMAKE_SYSTEM_NAME STREQUAL "Linux"
   AND NOT MACROLIST_SANITIZE AND NOT MACROLIST_FUZZ)
  add_compile_options(-fstack-protector-strong -fstack-clash-protection
                      -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3 -Wformat -Werror=format-security
                      -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86")
    add_compile_options(-fcf-protection)
  endif()
  add_link_options(-Wl,-z,relro -Wl,-z,now)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
