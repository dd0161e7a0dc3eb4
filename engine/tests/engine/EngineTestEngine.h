/*
 * Builds owned engines and models for the tests and gives the untyped parameter calls a typed
 * form.
 */
#ifndef ENGINE_TEST_ENGINE_H_INCLUDED
#define ENGINE_TEST_ENGINE_H_INCLUDED

// Engines and models for the engine object's tests.

#include <KitOwned.h>
#include <LVEngine.h>
#include <NObject.h>
#include <NParameters.h>
#include <NProcessorInfo.h>
#include <gtest/gtest.h>
#include <memory>

#include "engine/LVEngine.h"
#include "models/LVModel.h"
#include "shapes/LVShape.h"

namespace EngineTest
{

using Tessivar::Lumivane::Internal::LVEngine;
using Tessivar::Lumivane::Internal::LVModel;
using Tessivar::Lumivane::Internal::LVShape;

using EnginePtr = KitTest::Owned<LVEngine>;
using ModelPtr = KitTest::Owned<LVModel>;

inline EnginePtr NewEngine()
{
	return EnginePtr(new LVEngine());
}

inline NInt ProcessorCount()
{
	NInt count = 0;
	EXPECT_EQ(NProcessorInfoGetCount(&count), N_OK);
	return count;
}

// A model of nodeCount nodes (square outlines, no templates), marked
// generalised when asked.
inline ModelPtr NewModel(int nodeCount, bool generalized)
{
	// Every node gets the same five zeros as geometry, since these models serve tests that need
	// nodes but no real measurements.
	static const double noGeometry[5] = {};
	ModelPtr model(new LVModel());
	for (int i = 0; i < nodeCount; i++)
	{
		auto *pShape = new LVShape();
		// The side grows with the index, so the outlines differ: node 0 is 10 wide, node 2 is 12.
		const double side = 10.0 + i;
		for (NPointD point : {NPointD{0, 0}, NPointD{side, 0}, NPointD{side, side}, NPointD{0, side}})
			pShape->AddPoint(&point);
		model->AddNode(nullptr, nullptr, nullptr, 0, pShape, noGeometry);
	}
	model->isGeneralized = generalized ? 1 : 0;
	return model;
}

// T must match typeId, because the size passed on is that of T: NInt32 goes with nptInt32. The
// result is returned unchecked so that tests can expect refusals.
template <typename T>
NResult SetParameter(LVEngine &engine, NUInt32 id, NInt typeId, T value)
{
	return NObjectSetParameterW(engine.GetHandle(), id, typeId, &value, sizeof(value));
}

// Expects the call to return the size of the value. A mismatch marks the test as failed but does
// not stop it.
template <typename T>
T GetParameter(LVEngine &engine, NUInt32 id, NInt typeId)
{
	T value{};
	EXPECT_EQ(NObjectGetParameterW(engine.GetHandle(), id, typeId, &value, sizeof(value)),
		static_cast<NInt>(sizeof(value)));
	return value;
}

}

#endif
