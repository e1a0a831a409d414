# Read by cpack before it packs: the time every file in the .deb carries is the time of the
# commit the sources are (SOURCE_DATE_EPOCH, unless the caller sets one), not when they were
# built, so that two builds of one commit give the same package.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel
      WORKING_DIRECTORY ${CPACK_VEILSCRIPT_SOURCE_DIR} OUTPUT_VARIABLE top RESULT_VARIABLE failed
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT failed)
      file(REAL_PATH "${top}" top)
      file(REAL_PATH "${CPACK_VEILSCRIPT_SOURCE_DIR}" source)
      if(top STREQUAL source)
        execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
          WORKING_DIRECTORY ${CPACK_VEILSCRIPT_SOURCE_DIR} OUTPUT_VARIABLE epoch
          OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      endif()
    endif()
  endif()
  # A `git archive` tarball: the time export-subst wrote beside the commit id.
  if(NOT epoch MATCHES "^[0-9]+$" AND EXISTS ${CPACK_VEILSCRIPT_SOURCE_DIR}/cmake/source-commit)
    file(READ ${CPACK_VEILSCRIPT_SOURCE_DIR}/cmake/source-commit archived)
    if(archived MATCHES "^[0-9a-f]+ ([0-9]+)")
      set(epoch ${CMAKE_MATCH_1})
    endif()
  endif()
  if(epoch MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} ${epoch})
  else()
    message(WARNING "No commit time for the package's files: they carry the time of the build")
  endif()
endif()
