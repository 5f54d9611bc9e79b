# The runs of the end-to-end program, each against a simulator program of
# its own (its runner gives it the address, user and password): the camera,
# and one that is no camera (every page answers 404).
set(NEWORISTRA_E2E_RUNS camera no_camera)
set(NEWORISTRA_E2E_OPTIONS_camera
  "--group 1 --serial-device 2 --inputs 2 --relays 1 --open-page /time.cgi")
set(NEWORISTRA_E2E_FILTER_camera "-*NoCamera*")
set(NEWORISTRA_E2E_OPTIONS_no_camera "--fault http-not-found")
set(NEWORISTRA_E2E_FILTER_no_camera "*NoCamera*")
