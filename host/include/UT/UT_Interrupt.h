#pragma once

// The host's handle for interrupting long operations. The stand-in never
// interrupts; render operations receive a null pointer.
class UT_Interrupt;
