# Runs qm_ui_gallery into a fresh folder and checks that it wrote a picture
# of every window in both languages.
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${GALLERY} ${OUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "qm_ui_gallery failed: ${result}")
endif()
foreach(language zh en)
  foreach(picture progress_1_started progress_2_receiving progress_3_finished progress_4_failed
                  log_1_empty log_2_newest_of_twelve log_3_fifth_of_twelve about_1_shown)
    if(NOT EXISTS ${OUT}/${language}_${picture}.png)
      message(FATAL_ERROR "missing ${language}_${picture}.png")
    endif()
  endforeach()
endforeach()
