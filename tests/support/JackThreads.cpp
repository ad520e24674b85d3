// Under ThreadSanitizer, in the tests and the programs they start on the tests' JACK server:
// the tests' own client closes after the server stopped, and PortAudio's is left open when
// its server is gone (see platform/PortAudioWave.cpp), so the JACK library's threads that end
// with the server are never joined.
extern "C" const char* __tsan_default_suppressions() { return "thread:libjack.so.0\n"; }
