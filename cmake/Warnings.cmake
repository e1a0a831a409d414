# Our own targets link this; third-party headers come in as SYSTEM includes and stay quiet.
add_library(veilscript_warnings INTERFACE)
target_compile_options(veilscript_warnings INTERFACE -Wall -Wextra -Werror)
