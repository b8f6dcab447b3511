# Preprocesses small probes with the very flags the build gives each room (compile_commands.json) and
# checks the layering: a room below the window reaches QtCore but no header of Qt's GUI modules,
# while the Qt adapters' own room reaches them all (so a failure below is the layering, not a
# missing header). cmake -DCOMMANDS=... -DSOURCE_DIR=... -DWORK_DIR=... -P Layers.cmake
foreach(var COMMANDS SOURCE_DIR WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "Layers.cmake needs -D${var}=...")
  endif()
endforeach()

set(gui_headers QWidget QGuiApplication QFont QPrinter QTextDocument)
file(READ ${COMMANDS} json)
string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" source_pattern "${SOURCE_DIR}")

# The arguments of the compile command for the first source file directly in each folder, in
# <folder>_arguments. Each command is found by its file's name and decoded alone: parsing the
# whole file once per entry would take seconds.
function(room_arguments)
  foreach(folder ${ARGN})
    string(REGEX MATCH "\"file\": \"${source_pattern}/${folder}/[^/\"]+\"" key "${json}")
    if(NOT key)
      message(FATAL_ERROR "no compile command for a source in ${SOURCE_DIR}/${folder}")
    endif()
    string(FIND "${json}" "${key}" at)
    string(SUBSTRING "${json}" 0 ${at} head)
    string(FIND "${head}" "\"command\":" from REVERSE)
    if(from EQUAL -1)
      message(FATAL_ERROR "compile_commands.json gives no command for ${key}")
    endif()
    string(SUBSTRING "${head}" ${from} -1 entry)
    string(REGEX REPLACE ",[ \t\r\n]*$" "" entry "${entry}")
    string(JSON command GET "{${entry}}" command)
    separate_arguments(words UNIX_COMMAND "${command}")
    set(kept)
    set(skip FALSE)
    foreach(word ${words})
      if(skip)
        set(skip FALSE)
      elseif(word STREQUAL "-o" OR word STREQUAL "-c")
        set(skip TRUE)
      elseif(NOT word MATCHES "ccache$")
        list(APPEND kept ${word})
      endif()
    endforeach()
    set(${folder}_arguments ${kept} PARENT_SCOPE)
  endforeach()
endfunction()

# Whether the probe including the header compiles with the arguments; the compiler's words in
# OUT_VAR_error.
function(probe arguments header out_var)
  string(MAKE_C_IDENTIFIER ${header} id)
  set(source ${WORK_DIR}/probe_${id}.cpp)
  file(WRITE ${source} "#include <${header}>\nint main() { return 0; }\n")
  execute_process(COMMAND ${arguments} -E -o ${WORK_DIR}/probe.i ${source}
    RESULT_VARIABLE status ERROR_VARIABLE err OUTPUT_QUIET)
  if(status EQUAL 0)
    set(${out_var} TRUE PARENT_SCOPE)
  else()
    set(${out_var} FALSE PARENT_SCOPE)
  endif()
  set(${out_var}_error "${err}" PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY ${WORK_DIR})
set(faults)

set(core_rooms src/platform src/listing src/transforms src/output src/help)
room_arguments(src/platform/qt ${core_rooms})

# The adapters' room reaches every one of them, in one go.
string(REPLACE ";" ">\n#include <" all_headers "QString;${gui_headers}")
probe("${src/platform/qt_arguments}" "${all_headers}" ok)
if(NOT ok)
  list(APPEND faults "src/platform/qt cannot include <${all_headers}>:\n${ok_error}")
endif()

foreach(room ${core_rooms})
  probe("${${room}_arguments}" QString ok)
  if(NOT ok)
    list(APPEND faults "${room} cannot include <QString>:\n${ok_error}")
  endif()
  foreach(header ${gui_headers})
    probe("${${room}_arguments}" ${header} ok)
    if(ok)
      list(APPEND faults "${room} can include <${header}>")
    elseif(NOT ok_error MATCHES "${header}: No such file or directory")
      list(APPEND faults "${room} fails on <${header}> for another reason:\n${ok_error}")
    endif()
  endforeach()
endforeach()

if(faults)
  string(REPLACE ";" "\n" faults "${faults}")
  message(FATAL_ERROR "${faults}")
endif()
message(STATUS "No room below the window reaches: ${gui_headers}")
