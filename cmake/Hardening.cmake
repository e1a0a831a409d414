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
  # A distribution that names a fortification level in its flags keeps it: its packages are
  # built to that level, and ours given after it would win. CMake passes CXXFLAGS on but not
  # CPPFLAGS (debhelper appends them to CXXFLAGS for that reason), so a level found only in
  # CPPFLAGS is handed on here. Without one we give ours: only where the optimiser runs (glibc
  # warns without it), and in place of any level the compiler defines by itself.
  string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
  set(fortify_pattern "-[DU]_FORTIFY_SOURCE(=[0-9]+)?")
  string(REGEX MATCHALL "${fortify_pattern}" given "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${build_type}}")
  string(REGEX MATCHALL "${fortify_pattern}" given_to_preprocessor "$ENV{CPPFLAGS}")
  if(given)
    message(STATUS "Fortification as the compiler flags give it: ${given}")
  elseif(given_to_preprocessor)
    message(STATUS "Fortification as CPPFLAGS gives it: ${given_to_preprocessor}")
    add_compile_options(${given_to_preprocessor})
  else()
    add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  endif()
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
