# Writes the package's copyright file in the machine-readable format from
# LICENSE, the licence's text indented as the format wants it.
#   cmake -DLICENSE=PATH -DOUTPUT=PATH -P packaging/copyright.cmake
file(READ ${LICENSE} licence)
# The licence's own title ("MIT License") and copyright line are said by the
# fields; its text is the rest, each line indented, an empty one as " .".
string(REGEX REPLACE "^[^\n]*\n\n[^\n]*\n\n" "" text "${licence}")
string(REGEX REPLACE "\n$" "" text "${text}")
string(REPLACE "\n" ";" lines "${text}")
set(body "")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    string(APPEND body " .\n")
  else()
    string(APPEND body " ${line}\n")
  endif()
endforeach()
file(WRITE ${OUTPUT} "\
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: natjoin

Files: *
Copyright: 2026 the natjoin authors
License: Expat
${body}")
