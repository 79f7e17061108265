# tavolin_source_date(VAR SOURCE_DIR): the time the release's files carry, in seconds since
# 1970: SOURCE_DATE_EPOCH when the caller sets it, or else the last commit's. Stripping
# writes it into Tavolin.exe's header, which would otherwise carry the time of the strip, and
# the zip dates every entry by it, so that the same commit makes the same bytes.
function(tavolin_source_date var source_dir)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  else()
    execute_process(COMMAND git -C "${source_dir}" log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "The release takes its date from the last commit, and git found "
                          "none in ${source_dir}: set SOURCE_DATE_EPOCH")
    endif()
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH \"${epoch}\" is not a count of seconds")
  endif()
  set(${var} ${epoch} PARENT_SCOPE)
endfunction()
