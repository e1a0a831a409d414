# Which commit the sources in a folder are, and its time: the one place that asks, for the id the
# page names in About and for the time every file of the .deb carries (SOURCE_DATE_EPOCH).
#
#   include(SourceCommit.cmake)
#   veilscript_source_commit(SOURCE_DIR dir [ID var] [TIME var] [MODIFIED var])
#
# ID is the full id, TIME the commit's time in seconds since 1970, MODIFIED whether tracked files
# differ from that commit; each is empty (false) when nothing tells. Git answers in a repository
# whose top is that folder: a tarball unpacked inside some other repository is not that
# repository's commit. A source tarball made by `git archive` has no repository but carries both
# in cmake/source-commit (export-subst in .gitattributes).
#
# Run as a script, `cmake -DSOURCE_DIR=dir -DOUTPUT=file -P SourceCommit.cmake` writes OUTPUT: the
# id cut to a fixed length, "-modified" after it when tracked files differ, or "unknown". It runs
# at every build, so that the id follows new commits without a new configure; the file is only
# rewritten when the id changes, which keeps what depends on it from being rebuilt for nothing.
# The length is fixed, not git's own --short, whose length depends on how many objects a clone
# holds and would make two clones of one commit build different pages.
function(veilscript_source_commit)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "SOURCE_DIR;ID;TIME;MODIFIED" "")
  set(id "")
  set(time "")
  set(modified FALSE)
  set(pattern "^([0-9a-f]+) ([0-9]+)")

  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel
      WORKING_DIRECTORY ${arg_SOURCE_DIR} OUTPUT_VARIABLE top RESULT_VARIABLE failed
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT failed)
      file(REAL_PATH "${top}" top)
      file(REAL_PATH "${arg_SOURCE_DIR}" source)
      if(NOT top STREQUAL source)
        set(failed TRUE)
      endif()
    endif()
    if(NOT failed)
      execute_process(COMMAND ${GIT_EXECUTABLE} log -1 "--format=%H %ct"
        WORKING_DIRECTORY ${arg_SOURCE_DIR} OUTPUT_VARIABLE head RESULT_VARIABLE failed
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
    if(NOT failed AND head MATCHES "${pattern}")
      set(id ${CMAKE_MATCH_1})
      set(time ${CMAKE_MATCH_2})
      if(arg_MODIFIED)
        execute_process(COMMAND ${GIT_EXECUTABLE} --no-optional-locks status --porcelain --untracked-files=no
          WORKING_DIRECTORY ${arg_SOURCE_DIR} OUTPUT_VARIABLE changes RESULT_VARIABLE failed ERROR_QUIET)
        if(failed OR NOT changes STREQUAL "")
          set(modified TRUE)
        endif()
      endif()
    endif()
  endif()
  # Unexpanded in a checkout ("$Format:...$"), so it only answers in a tarball.
  if(id STREQUAL "" AND EXISTS ${arg_SOURCE_DIR}/cmake/source-commit)
    file(READ ${arg_SOURCE_DIR}/cmake/source-commit archived)
    if(archived MATCHES "${pattern}")
      set(id ${CMAKE_MATCH_1})
      set(time ${CMAKE_MATCH_2})
    endif()
  endif()

  foreach(result ID TIME MODIFIED)
    if(arg_${result})
      string(TOLOWER ${result} value)
      set(${arg_${result}} "${${value}}" PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  set(kShortLength 7)
  veilscript_source_commit(SOURCE_DIR ${SOURCE_DIR} ID id MODIFIED modified)
  if(id STREQUAL "")
    set(commit "unknown")
  else()
    string(SUBSTRING "${id}" 0 ${kShortLength} commit)
    if(modified)
      string(APPEND commit "-modified")
    endif()
  endif()

  set(old "")
  if(EXISTS ${OUTPUT})
    file(READ ${OUTPUT} old)
  endif()
  if(NOT old STREQUAL commit)
    file(WRITE ${OUTPUT} "${commit}")
  endif()
endif()
