# Writes OUTPUT: the short id of the commit the sources in SOURCE_DIR are, "-modified" after it
# when tracked files differ from that commit. Run at every build, so that the id follows new
# commits without a new configure; the file is only rewritten when the id changes, which keeps
# what depends on it from being rebuilt for nothing.
#
# A source tarball made by `git archive` has no repository but carries the full id (and the
# commit's time) in cmake/source-commit (export-subst in .gitattributes); anything else reads
# "unknown".
# The id is cut to a fixed length, not git's own --short, whose length depends on how many
# objects a clone holds and would make two clones of one commit build different pages.
set(kShortLength 7)
set(commit "unknown")

find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel
    WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE top RESULT_VARIABLE failed
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  # A tarball unpacked inside some other repository is not that repository's commit.
  if(NOT failed)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${SOURCE_DIR}" source)
  endif()
  if(NOT failed AND top STREQUAL source)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --verify HEAD
      WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE full RESULT_VARIABLE failed
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT failed)
      string(SUBSTRING "${full}" 0 ${kShortLength} commit)
      execute_process(COMMAND ${GIT_EXECUTABLE} --no-optional-locks status --porcelain --untracked-files=no
        WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE changes RESULT_VARIABLE failed ERROR_QUIET)
      if(failed OR NOT changes STREQUAL "")
        string(APPEND commit "-modified")
      endif()
    endif()
  endif()
endif()
if(commit STREQUAL "unknown" AND EXISTS ${SOURCE_DIR}/cmake/source-commit)
  file(READ ${SOURCE_DIR}/cmake/source-commit archived)
  if(archived MATCHES "^([0-9a-f]+) ")
    string(SUBSTRING "${CMAKE_MATCH_1}" 0 ${kShortLength} commit)
  endif()
endif()

set(old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL commit)
  file(WRITE ${OUTPUT} "${commit}")
endif()
