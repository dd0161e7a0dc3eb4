#ifndef KIT_MESSAGES_H_INCLUDED
#define KIT_MESSAGES_H_INCLUDED

// The system's message texts, spelled exactly as the system gives them; one
// header per area.

#include "messages/ErrorsMessages.h"
#include "messages/ListMessages.h"
#include "messages/MemoryMessages.h"
#include "messages/ObjectsMessages.h"
#include "messages/ParameterMessages.h"

#endif
