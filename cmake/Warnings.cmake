# Our own targets link this; third-party headers come in as SYSTEM includes and stay quiet.
# Warnings fail the build only where the compiler is known (the presets, CI): another compiler
# or a distribution's flags may warn about code that is fine, and a packager's build must not
# break on that.
option(VEILSCRIPT_WERROR "Treat compiler warnings as errors in our own code" OFF)
add_library(veilscript_warnings INTERFACE)
target_compile_options(veilscript_warnings INTERFACE -Wall -Wextra $<$<BOOL:${VEILSCRIPT_WERROR}>:-Werror>)
