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
foreach(language zh en)
  foreach(picture wizard_0_welcome wizard_1_terms wizard_2_registration_empty wizard_2_registration_email_wrong
                  wizard_2_registration_password_short wizard_2_registration_confirmation_wrong
                  wizard_2_registration_ready wizard_3_account_filled wizard_4_backup_first wizard_4_backup_running
                  wizard_4_backup_failed wizard_6_backup_done wizard_5_restore_running wizard_7_restore_done)
    if(NOT EXISTS ${OUT}/${language}_${picture}.png)
      message(FATAL_ERROR "missing ${language}_${picture}.png")
    endif()
  endforeach()
endforeach()
