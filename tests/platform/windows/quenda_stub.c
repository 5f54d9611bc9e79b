/* A stand-in for the host's core library: a DLL that exports nothing. */
int QuendaStub(void) { return 0; }
