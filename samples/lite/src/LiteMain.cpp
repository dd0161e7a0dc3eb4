/*
 * Generates the entry point that creates LVSampleApp and runs it.
 */
#include "LVSampleApp.h"

wxIMPLEMENT_APP(Tessivar::Samples::LVSampleApp);
