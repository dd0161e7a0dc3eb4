#ifndef KIT_MESSAGES_H_INCLUDED
#define KIT_MESSAGES_H_INCLUDED

// The system's message texts, spelled exactly as the system gives them; one
// header per area.

#include "messages/ClassMessages.h"
#include "messages/DllMessages.h"
#include "messages/ErrorsMessages.h"
#include "messages/FileMessages.h"
#include "messages/FormatMessages.h"
#include "messages/ListMessages.h"
#include "messages/MemoryMessages.h"
#include "messages/NumberMessages.h"
#include "messages/ObjectsMessages.h"
#include "messages/ModuleMessages.h"
#include "messages/ExternalErrorMessages.h"
#include "messages/ParameterMessages.h"
#include "messages/PluginMessages.h"
#include "messages/ProcessorMessages.h"
#include "messages/SocketMessages.h"
#include "messages/TextMessages.h"
#include "messages/ThreadMessages.h"
#include "messages/TimeMessages.h"
#include "messages/ReaderMessages.h"
#include "messages/StreamMessages.h"

#endif
