# The commit id and time, as the page and the package get them, in each place sources can be:
# a repository (clean and changed), a `git archive` tarball on its own and unpacked inside some
# other repository, and a copy that is neither. Run by ctest:
#   cmake -DSOURCE_DIR=<sources> -DWORK_DIR=<empty scratch folder> -P SourceCommitTest.cmake
find_package(Git REQUIRED)
function(expect what actual expected)
  if(NOT "${actual}" STREQUAL "${expected}")
    message(SEND_ERROR "${what}: \"${actual}\", expected \"${expected}\"")
  endif()
endfunction()
function(git)
  execute_process(COMMAND ${GIT_EXECUTABLE} ${ARGN} WORKING_DIRECTORY ${repo}
    OUTPUT_VARIABLE out OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(git_out "${out}" PARENT_SCOPE)
endfunction()
# The page's id, as its build runs the script.
function(page_id source result)
  file(REMOVE ${WORK_DIR}/id.txt)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${source} -DOUTPUT=${WORK_DIR}/id.txt
    -P ${source}/cmake/SourceCommit.cmake COMMAND_ERROR_IS_FATAL ANY)
  file(READ ${WORK_DIR}/id.txt id)
  set(${result} "${id}" PARENT_SCOPE)
endfunction()
# The package's time, as cpack reads its project file.
function(package_time source result)
  unset(ENV{SOURCE_DATE_EPOCH})
  set(CPACK_VEILSCRIPT_SOURCE_DIR ${source})
  include(${source}/packaging/SourceDateEpoch.cmake)
  set(${result} "$ENV{SOURCE_DATE_EPOCH}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(repo ${WORK_DIR}/repo)
file(MAKE_DIRECTORY ${repo}/cmake ${repo}/packaging)
file(COPY ${SOURCE_DIR}/cmake/SourceCommit.cmake DESTINATION ${repo}/cmake)
# As it is in a checkout: the sources tested may be a tarball, where git has filled it in.
file(WRITE ${repo}/cmake/source-commit "$Format:%H %ct$\n")
file(COPY ${SOURCE_DIR}/packaging/SourceDateEpoch.cmake DESTINATION ${repo}/packaging)
file(COPY ${SOURCE_DIR}/.gitattributes DESTINATION ${repo})
set(ENV{GIT_AUTHOR_NAME} tester)
set(ENV{GIT_AUTHOR_EMAIL} tester@example.org)
set(ENV{GIT_COMMITTER_NAME} tester)
set(ENV{GIT_COMMITTER_EMAIL} tester@example.org)
set(ENV{GIT_COMMITTER_DATE} "@1700000000 +0000")
set(ENV{GIT_AUTHOR_DATE} "@1600000000 +0000")
git(init -q)
git(add .)
git(-c commit.gpgsign=false commit -q -m first)
git(rev-parse HEAD)
set(full ${git_out})
string(SUBSTRING ${full} 0 7 short)

page_id(${repo} id)
expect("id in the repository" "${id}" "${short}")
package_time(${repo} time)
expect("time in the repository (the commit's, not the author's)" "${time}" 1700000000)

file(APPEND ${repo}/packaging/SourceDateEpoch.cmake "\n")
page_id(${repo} id)
expect("id with a tracked file changed" "${id}" "${short}-modified")
git(checkout -q -- packaging/SourceDateEpoch.cmake)

git(archive --format=tar -o ${WORK_DIR}/sources.tar HEAD)
# The repository moves on, so that its commit is not the tarball's.
set(ENV{GIT_COMMITTER_DATE} "@1800000000 +0000")
git(-c commit.gpgsign=false commit -q --allow-empty -m second)
foreach(place ${WORK_DIR}/tarball ${repo}/inside/tarball)
  file(ARCHIVE_EXTRACT INPUT ${WORK_DIR}/sources.tar DESTINATION ${place})
  page_id(${place} id)
  expect("id in ${place}" "${id}" "${short}")
  package_time(${place} time)
  expect("time in ${place}" "${time}" 1700000000)
endforeach()

# A plain copy of a checkout: no repository, and source-commit unexpanded.
set(copy ${WORK_DIR}/copy)
file(COPY ${repo}/cmake ${repo}/packaging DESTINATION ${copy})
page_id(${copy} id)
expect("id in a copy" "${id}" "unknown")
package_time(${copy} time)
expect("time in a copy" "${time}" "")
