# The runs of the end-to-end program, each against a simulator program of
# its own: the camera, and one that is no camera (every page answers 404).
# The simulator's password file is written here; the program knows the
# same password.
set(NEWORISTRA_E2E_PASSWORD "e2e-camera-password")
set(e2e_password_file ${CMAKE_CURRENT_BINARY_DIR}/e2e-password)
file(WRITE ${e2e_password_file} "${NEWORISTRA_E2E_PASSWORD}\n")

set(NEWORISTRA_E2E_RUNS camera no_camera)
set(NEWORISTRA_E2E_OPTIONS_camera
  "--password-file ${e2e_password_file} --group 1 --serial-device 2 --inputs 2 --relays 1 --open-page /time.cgi")
set(NEWORISTRA_E2E_FILTER_camera "-*NoCamera*")
set(NEWORISTRA_E2E_OPTIONS_no_camera
  "--password-file ${e2e_password_file} --fault http-not-found")
set(NEWORISTRA_E2E_FILTER_no_camera "*NoCamera*")
