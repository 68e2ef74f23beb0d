# Installs one man page written by help2man: the paths it names are those of
# the prefix really installed to (cmake --install --prefix, or the package's
# /usr), and its date is the release date. Set by the caller: page_source,
# page_name, release_date, libdir and mandir (relative to the prefix), gzip.
file(READ "${page_source}" text)
string(REPLACE "@LUMENSTRA_LIBDIR@" "${CMAKE_INSTALL_PREFIX}/${libdir}" text "${text}")
string(REPLACE "@LUMENSTRA_PREFIX@" "${CMAKE_INSTALL_PREFIX}" text "${text}")
# help2man dates the page "Month Year", which man page checkers cannot read.
string(REGEX REPLACE "(\n\\.TH [^\n]* \"1\") \"[^\"]*\"" "\\1 \"${release_date}\"" text "${text}")
set(page "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${mandir}/man1/${page_name}")
message(STATUS "Installing: ${page}.gz")
file(WRITE "${page}" "${text}")
execute_process(COMMAND "${gzip}" -9nf "${page}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip ${page} failed")
endif()
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${page}.gz")
