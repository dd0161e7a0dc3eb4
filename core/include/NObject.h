#ifndef N_OBJECT_H_INCLUDED
#define N_OBJECT_H_INCLUDED

#include <NTypes.h>
#include <NMonitor.h>
#include <NModules.h>

/* Objects and types.  Every handle is the address of an object header; a
   type is a static record that begins with an object header of type NType,
   so every HNType is also an HNObject.  The layouts are public so that each
   library can declare its own type records: a type that adds operations
   declares a record whose first member is its base's record, and an
   instance whose first member is its base's instance. */

typedef void (*NDisposeCallback)(HNObject hObject, void *pParam);

typedef struct NDisposeCallbackEntry_
{
	NDisposeCallback pCallback;
	void *pParam;
} NDisposeCallbackEntry;

/* The object header; the instance of the root type NObject. */
struct NObject_
{
	NInt32 live; /* 1 while alive; cleared once, atomically, by the free that wins */
	HNType hType;
	HNObject hOwner;
	NUInt32 flags; /* the object system sets none; types give them meaning */
	NInt32 isLockInitialized;
	NMonitor lock; /* guards the dispose-callback list only */
	NInt32 callbackCapacity;
	NInt32 callbackCount;
	NDisposeCallbackEntry *arCallbacks;
};
typedef struct NObject_ NObject;

/* A part of a type's parameters; only the low 16 bits of the id count.  A
   part with id 0 serves every parameter through the part procedures. */
typedef struct NTypePart_
{
	NInt32 id;
	const NChar *szName;
} NTypePart;

struct NParameterDescriptor_;

/* A type's parameters: the descriptor tree and the type's own procedures. */
typedef struct NTypeParameters_
{
	const struct NParameterDescriptor_ *pRootDescriptor;
	void (*pReset)(HNObject hObject);
	NResult (*pCheckBeforeSet)(HNObject hObject, NInt part, NUInt32 parameterId);
	NInt (*pGetWithPartA)(HNObject hObject, NInt part, NUInt32 parameterId, NInt typeId, void *pValue, NInt valueSize);
	NInt (*pGetWithPartW)(HNObject hObject, NInt part, NUInt32 parameterId, NInt typeId, void *pValue, NInt valueSize);
	NResult (*pSetWithPartA)(HNObject hObject, NInt part, NUInt32 parameterId, NInt typeId, const void *pValue, NInt valueSize);
	NResult (*pSetWithPartW)(HNObject hObject, NInt part, NUInt32 parameterId, NInt typeId, const void *pValue, NInt valueSize);
	NResult (*pCopy)(HNObject hDstObject, HNObject hSrcObject);
} NTypeParameters;

typedef NResult (*NTypeCreateProc)(HNType hType, HNObject *phObject);
typedef void (*NTypeFreeProc)(HNObject hObject);
typedef NResult (*NTypeInitProc)(HNObject hObject);
typedef void (*NTypeDisposeProc)(HNObject hObject);
typedef NResult (*NTypeEqualsProc)(HNObject hObject, HNObject hOtherObject, NBool *pResult);
typedef NResult (*NTypeGetHashCodeProc)(HNObject hObject, NInt *pValue);
typedef NInt (*NTypeToStringProcA)(HNObject hObject, const NAChar *szFormat, NAChar *szValue, NInt valueSize);
typedef NInt (*NTypeToStringProcW)(HNObject hObject, const NWChar *szFormat, NWChar *szValue, NInt valueSize);
typedef NResult (*NTypeCloneProc)(HNObject hObject, HNObject *phClonedObject);

/* The type record; the instance of NType.  Static and zero until its
   getter registers it.  Registration copies the slot area, from
   isCloneable up to the end of the base's record, from the base. */
typedef struct NType_
{
	NObject object;
	NModuleOfProc pModuleOf;
	HNType hBaseType;
	NUInt32 size;
	NUInt32 instanceSize;
	NInt32 nativeOffset; /* offset of the header inside a larger native object */
	NBool isAbstract;
	const NChar *szName;

	/* slot area */
	NBool isCloneable;
	NTypeCreateProc pCreate;
	NTypeFreeProc pFree;
	NTypeInitProc pInit;       /* this level only; not inherited */
	NTypeDisposeProc pDispose; /* this level only; not inherited */
	NTypeEqualsProc pEquals;
	NTypeGetHashCodeProc pGetHashCode;
	NTypeToStringProcA pToStringA;
	NTypeToStringProcW pToStringW;
	NTypeCloneProc pClone;
	const NTypePart *arParts;
	NInt32 partCount;
	const NTypeParameters *pParameters;
} NType;

/* Measuring string getters: with a NULL buffer and size 0 they return the
   text's length without terminator, otherwise they fill the buffer. */
typedef NInt (*NGetStringNoParamProcA)(NAChar *szValue, NInt valueSize);
typedef NInt (*NGetStringNoParamProcW)(NWChar *szValue, NInt valueSize);
typedef NInt (*NGetStringProcA)(void *pArg, NAChar *szValue, NInt valueSize);
typedef NInt (*NGetStringProcW)(void *pArg, NWChar *szValue, NInt valueSize);
typedef NInt (*NGetStringWithParamsProcA)(void *pFirst, void *pSecond, NAChar *szValue, NInt valueSize);
typedef NInt (*NGetStringWithParamsProcW)(void *pFirst, void *pSecond, NWChar *szValue, NInt valueSize);

N_BEGIN_C

/* Types */
N_API NResult NTypeRegister(HNType hType, NModuleOfProc pModuleOf, NUInt32 size, NUInt32 instanceSize,
	HNType hBaseType, NUInt32 baseSize, NUInt32 baseInstanceSize) N_NOEXCEPT;
N_API HNType NObjectTypeOf(void) N_NOEXCEPT;
N_API HNType NTypeTypeOf(void) N_NOEXCEPT;
N_API NResult NTypeIsInstance(HNType hType, HNObject hObject, NBool *pResult) N_NOEXCEPT;
N_API NInt NTypeGetNameA(HNType hType, NAChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NInt NTypeGetNameW(HNType hType, NWChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NTypeIsSubclassOf(HNType hType, HNType hOtherType, NBool *pValue) N_NOEXCEPT;
N_API NResult NTypeIsAssignableFrom(HNType hType, HNType hOtherType, NBool *pValue) N_NOEXCEPT;
N_API NResult NTypeGetBaseType(HNType hType, HNType *phValue) N_NOEXCEPT;
N_API NResult NTypeIsAbstract(HNType hType, NBool *pValue) N_NOEXCEPT;
N_API NResult NTypeIsCloneable(HNType hType, NBool *pValue) N_NOEXCEPT;
N_API NResult NTypeSupportsParameters(HNType hType, NBool *pValue) N_NOEXCEPT;

/* Objects */
N_API NResult NObjectCreate(HNType hType, HNObject *phObject) N_NOEXCEPT;
N_API NResult NObjectInit(HNType hType, HNObject hObject) N_NOEXCEPT;
N_API NResult NObjectDispose(HNObject hObject) N_NOEXCEPT;
N_API NBool NObjectFree(HNObject hObject) N_NOEXCEPT;
N_API NResult NObjectFreeArrayItems(HNObject *arhObjects, NInt count) N_NOEXCEPT;
N_API NResult NObjectFreeArray(HNObject *arhObjects, NInt count) N_NOEXCEPT;
/* A create that takes over what it is given (a stream with ownsStream, a
   reader to wrap) owns it only once it succeeds: after a failure the caller
   still owns it and frees it.  The one exception says so in its header. */
N_API NResult NObjectOwn(HNObject hObject, HNObject hOtherObject) N_NOEXCEPT;
N_API void NObjectDisown(HNObject hOwner, HNObject hObject) N_NOEXCEPT;
N_API void NObjectFreeOwned(HNObject hOwner, HNObject hObject) N_NOEXCEPT;
N_API NResult NObjectGetType(HNObject hObject, HNType *pValue) N_NOEXCEPT;
N_API NResult NObjectGetOwner(HNObject hObject, HNObject *pValue) N_NOEXCEPT;
N_API NResult NObjectGetFlags(HNObject hObject, NUInt *pValue) N_NOEXCEPT;
N_API NResult NObjectEquals(HNObject hObject, HNObject hOtherObject, NBool *pResult) N_NOEXCEPT;
N_API NResult NObjectGetHashCode(HNObject hObject, NInt *pValue) N_NOEXCEPT;
N_API NInt NObjectToStringA(HNObject hObject, const NAChar *szFormat, NAChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NInt NObjectToStringW(HNObject hObject, const NWChar *szFormat, NWChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NObjectClone(HNObject hObject, HNObject *phClonedObject) N_NOEXCEPT;
N_API NResult NObjectAddDisposeCallback(HNObject hObject, NDisposeCallback pCallback, void *pParam) N_NOEXCEPT;
N_API NResult NObjectRemoveDisposeCallback(HNObject hObject, NDisposeCallback pCallback, void *pParam) N_NOEXCEPT;

/* Parameters */
N_API NResult NTypeResetParameters(HNType hType, HNObject hObject) N_NOEXCEPT;
N_API NInt NTypeGetParameterWithPartA(HNType hType, HNObject hObject, NInt part, NUInt32 parameterId, NInt typeId,
	void *pValue, NInt valueSize) N_NOEXCEPT;
N_API NInt NTypeGetParameterWithPartW(HNType hType, HNObject hObject, NInt part, NUInt32 parameterId, NInt typeId,
	void *pValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NTypeSetParameterWithPartA(HNType hType, HNObject hObject, NInt part, NUInt32 parameterId, NInt typeId,
	const void *pValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NTypeSetParameterWithPartW(HNType hType, HNObject hObject, NInt part, NUInt32 parameterId, NInt typeId,
	const void *pValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NTypeCopyParameters(HNType hType, HNObject hDstObject, HNObject hSrcObject) N_NOEXCEPT;
N_API NResult NObjectResetParameters(HNObject hObject) N_NOEXCEPT;
N_API NInt NObjectGetParameterWithPartA(HNObject hObject, NInt part, NUInt32 parameterId, NInt typeId,
	void *pValue, NInt valueSize) N_NOEXCEPT;
N_API NInt NObjectGetParameterWithPartW(HNObject hObject, NInt part, NUInt32 parameterId, NInt typeId,
	void *pValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NObjectSetParameterWithPartA(HNObject hObject, NInt part, NUInt32 parameterId, NInt typeId,
	const void *pValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NObjectSetParameterWithPartW(HNObject hObject, NInt part, NUInt32 parameterId, NInt typeId,
	const void *pValue, NInt valueSize) N_NOEXCEPT;
N_API NInt NObjectGetParameterA(HNObject hObject, NUInt32 parameterId, NInt typeId, void *pValue, NInt valueSize) N_NOEXCEPT;
N_API NInt NObjectGetParameterW(HNObject hObject, NUInt32 parameterId, NInt typeId, void *pValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NObjectSetParameterA(HNObject hObject, NUInt32 parameterId, NInt typeId, const void *pValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NObjectSetParameterW(HNObject hObject, NUInt32 parameterId, NInt typeId, const void *pValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NObjectCopyParameters(HNObject hDstObject, HNObject hSrcObject) N_NOEXCEPT;

/* Strings from measuring getters: measure, allocate length + 1 characters
   (freed by the caller with NFree), fill; the result is the length. */
N_API NInt NStrFromGetStringNoParamA(NGetStringNoParamProcA pGetString, NAChar **pszValue) N_NOEXCEPT;
N_API NInt NStrFromGetStringNoParamW(NGetStringNoParamProcW pGetString, NWChar **pszValue) N_NOEXCEPT;
N_API NInt NStrFromGetStringA(NGetStringProcA pGetString, void *pArg, NAChar **pszValue) N_NOEXCEPT;
N_API NInt NStrFromGetStringW(NGetStringProcW pGetString, void *pArg, NWChar **pszValue) N_NOEXCEPT;
N_API NInt NStrFromGetStringWithParamA(NGetStringProcA pGetString, void *pArg, NAChar **pszValue) N_NOEXCEPT;
N_API NInt NStrFromGetStringWithParamW(NGetStringProcW pGetString, void *pArg, NWChar **pszValue) N_NOEXCEPT;
N_API NInt NStrFromGetStringWithParamsA(NGetStringWithParamsProcA pGetString, void *pFirst, void *pSecond,
	NAChar **pszValue) N_NOEXCEPT;
N_API NInt NStrFromGetStringWithParamsW(NGetStringWithParamsProcW pGetString, void *pFirst, void *pSecond,
	NWChar **pszValue) N_NOEXCEPT;

N_END_C

#endif
