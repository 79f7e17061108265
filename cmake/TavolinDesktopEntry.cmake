# Run by cmake --install: writes the desktop entry with Exec and TryExec naming the launcher
# by its full installed path, so that it works before PREFIX/bin is on PATH (GIO hides an
# entry whose program it cannot find there), quoted as the desktop entry format asks when the
# path holds a character it reserves, and installs it in share/applications.
#
# TAVOLIN_ENTRY_PREFIX in the environment names the prefix the files will be moved to, for an
# install staged elsewhere first (scripts/install.sh: CMake would read a backslash or a
# semicolon in the prefix itself as a separator).
set(prefix "${CMAKE_INSTALL_PREFIX}")
if(DEFINED ENV{TAVOLIN_ENTRY_PREFIX})
  set(prefix "$ENV{TAVOLIN_ENTRY_PREFIX}")
endif()
set(launcher "${prefix}/bin/tavolin")
foreach(code RANGE 1 31)
  string(ASCII ${code} control)
  string(FIND "${launcher}" "${control}" at)
  if(at GREATER_EQUAL 0)
    message(FATAL_ERROR "The prefix ${prefix} holds a control character (a line "
                        "break, a tab): a desktop entry cannot name a launcher there.")
  endif()
endforeach()

set(argument "${launcher}")
if(launcher MATCHES "[ \t\"'\\><~|&;$*?#()`]")
  string(REPLACE "\\" "\\\\" argument "${argument}")
  string(REPLACE "\"" "\\\"" argument "${argument}")
  string(REPLACE "`" "\\`" argument "${argument}")
  string(REPLACE "$" "\\$" argument "${argument}")
  set(argument "\"${argument}\"")
endif()
# Then the escapes of a string value, and %% for a literal % in Exec.
string(REPLACE "\\" "\\\\" argument "${argument}")
string(REPLACE "%" "%%" argument "${argument}")
string(REPLACE "\\" "\\\\" try_exec "${launcher}")

# The template's own lines, replaced as they are: a desktop entry's values hold semicolons,
# which a CMake list would split.
file(READ "${TAVOLIN_ENTRY_TEMPLATE}" entry)
foreach(pair "Exec=tavolin %f|Exec=${argument} %f" "TryExec=tavolin|TryExec=${try_exec}")
  string(FIND "${pair}" "|" bar)
  string(SUBSTRING "${pair}" 0 ${bar} from)
  math(EXPR bar "${bar} + 1")
  string(SUBSTRING "${pair}" ${bar} -1 to)
  string(FIND "${entry}" "\n${from}\n" at)
  if(at LESS 0)
    message(FATAL_ERROR "${TAVOLIN_ENTRY_TEMPLATE} has no line ${from}")
  endif()
  string(REPLACE "\n${from}\n" "\n${to}\n" entry "${entry}")
endforeach()
file(WRITE "${TAVOLIN_ENTRY_OUTPUT}" "${entry}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ FILES "${TAVOLIN_ENTRY_OUTPUT}")
