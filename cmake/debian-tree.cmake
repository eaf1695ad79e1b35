# SPDX-License-Identifier: GPL-2.0-or-later
# Run by CPack on the staged install, just before packing it: what Debian
# policy asks of a package beyond the plain install.

set(usr ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${usr}/share/doc/${CPACK_PACKAGE_NAME})
set(file_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# Two packages of one commit are byte-identical wherever and whenever they
# are built: the packer dates every entry by SOURCE_DATE_EPOCH, which is
# the date of the last commit, or of NEWS where there is no git history (an
# unpacked release). It is read here, not when the build is configured, so
# that a commit made since then counts.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git log -1 --format=%ct
                  WORKING_DIRECTORY ${CPACK_SUITE_SOURCE_DIR}
                  OUTPUT_VARIABLE source_date OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE git_status ERROR_QUIET)
  if(NOT git_status EQUAL 0 OR source_date STREQUAL "")
    file(TIMESTAMP ${CPACK_SUITE_SOURCE_DIR}/NEWS source_date %s UTC)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${source_date})
endif()

# gzip -n leaves the name and time stamp out, so the bytes depend on the
# contents alone.
function(compress_to from to)
  execute_process(COMMAND gzip -9nc ${from} OUTPUT_FILE ${to} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${from}: ${status}")
  endif()
  file(CHMOD ${to} PERMISSIONS ${file_mode})
endfunction()

# Pages are compressed; a page that is a link to another (the filters share
# one) becomes a link to the compressed page.
file(GLOB pages ${usr}/share/man/man1/*.1)
foreach(page IN LISTS pages)
  if(IS_SYMLINK ${page})
    file(READ_SYMLINK ${page} target)
    file(CREATE_LINK ${target}.gz ${page}.gz SYMBOLIC)
  else()
    compress_to(${page} ${page}.gz)
  endif()
  file(REMOVE ${page})
endforeach()

file(MAKE_DIRECTORY ${doc})
file(COPY_FILE ${CPACK_SUITE_COPYRIGHT} ${doc}/copyright)
file(CHMOD ${doc}/copyright PERMISSIONS ${file_mode})

# changelog.gz is NEWS in the form Debian tools read: every release heading
# "typeset tools VERSION (YYYY-MM-DD)" opens an entry, which ends in a
# maintainer line with the date.
file(READ ${CPACK_SUITE_SOURCE_DIR}/NEWS news)
set(changelog "")
set(newest "")
while(news MATCHES "^typeset tools ([^ \n]+) \\(([0-9]+-[0-9]+-[0-9]+)\\)\n(.*)$")
  set(version ${CMAKE_MATCH_1})
  set(day ${CMAKE_MATCH_2})
  set(news "${CMAKE_MATCH_3}")
  string(FIND "${news}" "\ntypeset tools " next)
  if(next EQUAL -1)
    set(body "${news}")
    set(news "")
  else()
    math(EXPR next "${next} + 1")
    string(SUBSTRING "${news}" 0 ${next} body)
    string(SUBSTRING "${news}" ${next} -1 news)
  endif()
  string(REGEX REPLACE "^\n+|\n+$" "" body "${body}")
  execute_process(COMMAND date -u -R -d ${day} OUTPUT_VARIABLE date
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(APPEND changelog "${CPACK_PACKAGE_NAME} (${version}) unstable; urgency=medium\n\n"
         "${body}\n\n -- ${CPACK_PACKAGE_CONTACT}  ${date}\n\n")
  if(newest STREQUAL "")
    set(newest ${version})
  endif()
endwhile()
if(NOT news STREQUAL "")
  message(FATAL_ERROR "NEWS: no release heading before: ${news}")
endif()
if(NOT newest STREQUAL CPACK_PACKAGE_VERSION)
  message(FATAL_ERROR "NEWS: the newest entry is for ${newest}, not ${CPACK_PACKAGE_VERSION}")
endif()
file(WRITE ${CPACK_TEMPORARY_DIRECTORY}/../changelog "${changelog}")
compress_to(${CPACK_TEMPORARY_DIRECTORY}/../changelog ${doc}/changelog.gz)
