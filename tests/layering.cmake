# Holds every module's includes to the layering: a module may include its own headers and those
# of the modules its row names, and the core never includes Qt. Every module gets all of src/ as
# include folder, so an include up the layers would compile; this is what refuses it.
#   cmake -DSOURCE_DIR=<repository> -P tests/layering.cmake
cmake_minimum_required(VERSION 3.25)

# The rows: a folder, then the folders it may include from.
set(layers
  "src/hash"
  "src/codec"
  "src/keys hash"
  "src/messages codec"
  "src/system codec messages"
  "src/cipher hash keys system"
  "src/settings system"
  "src/qr codec messages system"
  "src/strength cipher hash messages system"
  "src/cli cipher codec hash keys messages qr settings strength system"
  "src/app cipher codec hash keys messages qr settings strength system"
  "web/bridge cipher codec hash keys messages qr settings strength system web")
# Plain C++ everywhere but the window.
set(qt_allowed "src/app")

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(known_folders "")
set(faults "")
foreach(row IN LISTS layers)
  string(REPLACE " " ";" row "${row}")
  list(POP_FRONT row folder)
  list(APPEND known_folders "${folder}")
  get_filename_component(own "${folder}" NAME)
  set(allowed ${row} ${own})

  file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
    foreach(line IN LISTS includes)
      if(line MATCHES "#[ \t]*include[ \t]*\"([a-z_0-9]+)/")
        set(target "${CMAKE_MATCH_1}")
        if(NOT target IN_LIST allowed)
          list(APPEND faults "${shown} includes from ${target}/, which ${folder} may not use")
        endif()
      elseif(line MATCHES "#[ \t]*include[ \t]*<(Q[A-Za-z]*)[/>]" AND NOT folder IN_LIST qt_allowed)
        list(APPEND faults "${shown} includes Qt (${CMAKE_MATCH_1}) outside the window")
      endif()
    endforeach()
  endforeach()
endforeach()

# A new module must take its place in the table before anything can hold it to the layering.
file(GLOB module_folders LIST_DIRECTORIES true "${SOURCE_DIR}/src/*")
foreach(module IN LISTS module_folders)
  if(IS_DIRECTORY "${module}")
    file(RELATIVE_PATH folder "${SOURCE_DIR}" "${module}")
    if(NOT folder IN_LIST known_folders)
      list(APPEND faults "${folder} has no row in tests/layering.cmake")
    endif()
  endif()
endforeach()

if(faults)
  list(JOIN faults "\n  " report)
  message(FATAL_ERROR "The layering is broken:\n  ${report}")
endif()
list(LENGTH known_folders count)
message(STATUS "Layering holds in ${count} folders")
