#ifndef N_TYPE_DEFINITION_H_INCLUDED
#define N_TYPE_DEFINITION_H_INCLUDED

/* The one way every library defines a type: a static record, a global
   handle variable and a getter that registers the type on first use.

	static NType fooTypeRecord;
	HNType hNFooType;

	static void SetFooSlots(NType &type) noexcept
	{
		type.pInit = FooInit;
		type.pDispose = FooDispose;
	}

	HNType NFooTypeOf(void) noexcept
	{
		return NTypeDefine<NFoo>(fooTypeRecord, {.pModuleOf = NCoreModuleOf,
			.pBaseTypeOf = NObjectTypeOf, .szName = u"NFoo", .pSetSlots = SetFooSlots,
			.phGlobal = &hNFooType});
	}

   NTypeDefine<TInstance, TBaseInstance, TBaseRecord> takes the sizes this
   library was built against from the instance and record structs (the
   bases default to the plain NObject and NType).  The getter never changes
   the caller's error state: it saves the current error, reports a failed
   registration to the error-report callbacks and restores the error.  A
   failed registration leaves the record unregistered and returns NULL; the
   next call tries again.

   Getters take no lock, and first calls may race.  Each racing call
   registers into its own zero-filled copy of the record; one of them copies
   its finished copy into the static record and only then marks it live, so
   no thread ever sees a half-filled type. */

#ifdef __cplusplus

#include <NObject.h>
#include <NErrors.h>
#include <sched.h>
#include <string.h>
#include <type_traits>

template <typename TRecord>
struct NTypeDefinition
{
	NModuleOfProc pModuleOf = nullptr;
	HNType (*pBaseTypeOf)(void) = nullptr;
	const NChar *szName = nullptr;
	NBool isAbstract = NFalse;
	NInt32 nativeOffset = 0;
	/* Sets the slots the type adds or overrides (init, dispose, operations,
	   parts, parameter table); may be NULL. */
	void (*pSetSlots)(TRecord &record) noexcept = nullptr;
	HNType *phGlobal = nullptr;
};

namespace NTypeDefinitionDetail
{
	/* The live flag while the winner of a racing registration copies. */
	constexpr NInt32 publishing = 2;

	inline bool IsLive(NObject *pHeader) noexcept
	{
		return __atomic_load_n(&pHeader->live, __ATOMIC_ACQUIRE) == 1;
	}

	inline void Publish(void *pRecord, const void *pRegistered, size_t size, HNType *phGlobal) noexcept
	{
		NObject *pHeader = static_cast<NObject *>(pRecord);
		NInt32 unregistered = 0;
		if (__atomic_compare_exchange_n(&pHeader->live, &unregistered, publishing, false,
			__ATOMIC_ACQUIRE, __ATOMIC_ACQUIRE))
		{
			const size_t start = offsetof(NObject, hType);
			memcpy(static_cast<char *>(pRecord) + start, static_cast<const char *>(pRegistered) + start, size - start);
			pHeader->hOwner = pHeader;
			if (phGlobal) *phGlobal = pHeader;
			__atomic_store_n(&pHeader->live, 1, __ATOMIC_RELEASE);
		}
		else
		{
			while (!IsLive(pHeader)) sched_yield();
		}
	}
}

template <typename TInstance, typename TBaseInstance = NObject, typename TBaseRecord = NType, typename TRecord>
inline HNType NTypeDefine(TRecord &record, const NTypeDefinition<TRecord> &definition) noexcept
{
	static_assert(std::is_standard_layout_v<TRecord> && std::is_standard_layout_v<TInstance>);
	static_assert(sizeof(TRecord) >= sizeof(TBaseRecord) && sizeof(TBaseRecord) >= sizeof(NType));
	static_assert(sizeof(TInstance) >= sizeof(TBaseInstance) && sizeof(TBaseInstance) >= sizeof(NObject));

	NObject *pHeader = reinterpret_cast<NObject *>(&record);
	if (!NTypeDefinitionDetail::IsLive(pHeader))
	{
		HNError hSavedError = NErrorRelease();
		TRecord registered;
		memset(static_cast<void *>(&registered), 0, sizeof(registered));
		HNType hRegistered = reinterpret_cast<HNType>(&registered);
		NResult result = NTypeRegister(hRegistered, definition.pModuleOf, sizeof(TRecord), sizeof(TInstance),
			definition.pBaseTypeOf ? definition.pBaseTypeOf() : nullptr, sizeof(TBaseRecord), sizeof(TBaseInstance));
		if (N_FAILED(result))
		{
			NErrorAppendW(nullptr, nullptr, 0);
			NErrorSuppress(result);
		}
		else
		{
			NType &type = reinterpret_cast<NType &>(registered);
			type.nativeOffset = definition.nativeOffset;
			type.isAbstract = definition.isAbstract;
			type.szName = definition.szName;
			if (definition.pSetSlots) definition.pSetSlots(registered);
			NTypeDefinitionDetail::Publish(&record, &registered, sizeof(TRecord), definition.phGlobal);
		}
		NErrorSetAgain(hSavedError);
	}
	return NTypeDefinitionDetail::IsLive(pHeader) ? pHeader : nullptr;
}

#endif

#endif
