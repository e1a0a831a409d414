# The programs are hardened as Debian 12 builds its own packages (dpkg-buildflags with
# hardening=+all): a canary on every stack frame that holds an array, checked copies where the
# optimiser knows an object's size, relocations read-only and every symbol bound before main, and
# a position-independent executable so that address-space randomisation covers the program too.
# Sanitizer builds keep their own runtime checks and the web edition has no such loader.
# Not -fcf-protection: Debian 12's own start files (Scrt1.o, crti.o) carry no IBT/SHSTK marking,
# so no program linked there can be marked, and unmarked the branch markers do nothing.
option(VEILSCRIPT_HARDEN "Build with the distribution's hardening flags" ON)
if(VEILSCRIPT_HARDEN AND NOT VEILSCRIPT_SANITIZE AND NOT EMSCRIPTEN)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-fstack-protector-strong)
  # Fortification needs the optimiser (glibc warns without it, which -Werror turns into a
  # failure), and a compiler that defines a level of its own gets ours instead of a redefinition.
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
