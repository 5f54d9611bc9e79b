/* Stands in for the host's core library: only its file name matters. */
int QuendaStubMarker(void) { return 1; }
