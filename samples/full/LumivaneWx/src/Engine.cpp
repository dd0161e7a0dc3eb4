/*
 * Wraps the recognition engine, its models, shapes and recognition results, and splits the
 * engine's work between two helpers that use its handle: one builds models from images, the other
 * recognizes them. wxLVEngine makes both helpers and destroys them while the handle still exists.
 * After a successful recognition, removal or clearing, and after a model is added with status 1,
 * LVRecognition rebuilds its list of details from the engine, so the list follows the latest call.
 * The FromHandle functions wrap an existing handle and give null for a null one.
 */
#include <wxLVEngine.h>

#include <NErrors.h>

#include <vector>

namespace Tessivar::Lumivane
{

namespace
{

// Runs in the base initializer, before the wrapper exists, so a failed create throws with no
// wrapper to undo.
HNObject CreateHandle(NResult (*create)(HNObject *phObject))
{
	HNObject handle = nullptr;
	CheckResult(create(&handle));
	return handle;
}

template <typename TWrapper>
HNObject ArgumentHandle(TWrapper *pWrapper, const wxString &name)
{
	if (!pWrapper) RaiseArgumentNull(name);
	return pWrapper->GetHandle();
}

bool IsTrue(NResult (*get)(HNObject, NBool *), HNObject handle)
{
	NBool value = NFalse;
	CheckResult(get(handle, &value));
	return value != NFalse;
}

}

wxLVModel::wxLVModel(HNObject handle) : wxNObject(handle, LVModelTypeOf(), false)
{
	// A model claims its handle here; wxLVRecognitionDetails does not, and a shape does so only
	// when FromHandle is asked to.
	ClaimHandle();
}

wxLVModel *wxLVModel::FromHandle(HNObject handle)
{
	return handle ? new wxLVModel(handle) : nullptr;
}

bool wxLVModel::IsEmpty()
{
	return IsTrue(LVModelIsEmpty, GetHandle());
}

bool wxLVModel::IsGeneralized()
{
	return IsTrue(LVModelIsGeneralized, GetHandle());
}

NInt32 wxLVModel::GetSize()
{
	NInt32 size = 0;
	CheckResult(LVModelGetSize(GetHandle(), 0, &size));
	return size;
}

NInt32 wxLVModel::Save(void *pBuffer, NInt32 bufferSize)
{
	NInt32 size = 0;
	CheckResult(LVModelSave(GetHandle(), pBuffer, bufferSize, 0, &size));
	return size;
}

NInt32 wxLVModel::Load(const void *pBuffer, NInt32 bufferSize)
{
	NInt32 size = 0;
	CheckResult(LVModelLoad(GetHandle(), pBuffer, bufferSize, 0, &size));
	return size;
}

wxLVShape::wxLVShape() : wxNObject(CreateHandle(LVShapeCreate), LVShapeTypeOf(), true)
{
	MakePoints();
}

wxLVShape::wxLVShape(HNObject handle) : wxNObject(handle, LVShapeTypeOf(), false)
{
	MakePoints();
}

void wxLVShape::MakePoints()
{
	// The functions are matched to operations by position, so the two nulls must keep their
	// places: they stand where no shape function is given.
	points_.reset(new PointCollection(this, LVShapeGetPointCount, LVShapeGetPoint, LVShapeGetPoints, LVShapeSetPoint,
		LVShapeAddPoint, nullptr, LVShapeInsertPoint, LVShapeRemovePointAt, nullptr, LVShapeClear));
}

wxLVShape *wxLVShape::FromHandle(HNObject handle, bool claim)
{
	if (!handle) return nullptr;
	std::unique_ptr<wxLVShape> pShape(new wxLVShape(handle));
	// The unique_ptr deletes the wrapper if ClaimHandle throws.
	if (claim) pShape->ClaimHandle();
	return pShape.release();
}

wxLVShape::PointCollection *wxLVShape::GetPoints()
{
	// The result is dropped on purpose: whatever GetHandle raises comes before the collection is
	// handed out.
	GetHandle();
	return points_.get();
}

bool wxLVShape::IsValid()
{
	return IsTrue(LVShapeIsValid, GetHandle());
}

Geometry::wxNPointD wxLVShape::GetCenter()
{
	Geometry::wxNPointD center{};
	CheckResult(LVShapeGetCenter(GetHandle(), &center));
	return center;
}

NDouble wxLVShape::GetPointDistance(const Geometry::wxNPointD &point, bool measure)
{
	NDouble distance = 0;
	CheckResult(LVShapeGetPointDistance(GetHandle(), &point, measure ? NTrue : NFalse, &distance));
	return distance;
}

void wxLVShape::Rotate(NDouble angle)
{
	CheckResult(LVShapeRotate(GetHandle(), angle));
}

void wxLVShape::Translate(const Geometry::wxNPointD &offset)
{
	CheckResult(LVShapeTranslate(GetHandle(), &offset));
}

void wxLVShape::Scale(NDouble factor)
{
	CheckResult(LVShapeScale(GetHandle(), factor));
}

wxLVRecognitionDetails::wxLVRecognitionDetails(HNObject handle)
	: wxNObject(handle, LVRecognitionDetailsTypeOf(), false)
{
	HNObject hShape = nullptr;
	CheckResult(LVRecognitionDetailsGetShape(handle, &hShape));
	std::unique_ptr<wxLVShape> pShape(wxLVShape::FromHandle(hShape, false));
	// The unique_ptr still holds the shape while Own runs, so a throw deletes it. The destructor
	// below would not do that, as it does not run for an object whose constructor threw.
	if (pShape) Own(pShape.get());
	shape_ = pShape.release();
}

wxLVRecognitionDetails *wxLVRecognitionDetails::FromHandle(HNObject handle)
{
	return handle ? new wxLVRecognitionDetails(handle) : nullptr;
}

wxLVRecognitionDetails::~wxLVRecognitionDetails()
{
	if (shape_)
	{
		try
		{
			Disown(shape_);
		}
		catch (wxNException *pException)
		{
			// Exceptions are thrown as pointers, so the catcher deletes them. Letting one out of a
			// destructor would end the program.
			delete pException;
		}
		delete shape_;
	}
}

NDouble wxLVRecognitionDetails::GetScore()
{
	NDouble score = 0;
	CheckResult(LVRecognitionDetailsGetScore(GetHandle(), &score));
	return score;
}

bool wxLVRecognitionDetails::IsTracked()
{
	return IsTrue(LVRecognitionDetailsIsTracked, GetHandle());
}

NInt32 wxLVRecognitionDetails::GetModelId()
{
	NInt32 modelId = 0;
	CheckResult(LVRecognitionDetailsGetModelId(GetHandle(), &modelId));
	return modelId;
}

void LVLearning::UpdateModelWithShapes(wxLVModel *pModel, Images::wxNImage *pImage, NInt32 count,
	Images::wxNImage **masks, wxLVShape **shapes, NInt32 *refIds, NInt32 *statuses)
{
	const HNObject hModel = ArgumentHandle(pModel, wxS("pModel"));
	const HNObject hImage = ArgumentHandle(pImage, wxS("pImage"));
	// A count of -1 gives length 0 and empty arrays, yet the engine is still passed -1 and judges
	// it itself. A missing array or entry becomes a null handle below, so masks and shapes may be
	// null.
	const size_t length = count > 0 ? static_cast<size_t>(count) : 0;
	std::vector<HNObject> hMasks(length), hShapes(length);
	for (size_t i = 0; i < length; ++i)
	{
		hMasks[i] = masks && masks[i] ? masks[i]->GetHandle() : nullptr;
		hShapes[i] = shapes && shapes[i] ? shapes[i]->GetHandle() : nullptr;
	}
	CheckResult(LVEngineUpdateModelWithShapes(engine_.GetHandle(), hModel, hImage, count, hMasks.data(),
		hShapes.data(), refIds, statuses));
}

NInt32 LVLearning::GeneralizeModel(wxLVModel *pModel)
{
	const HNObject hModel = ArgumentHandle(pModel, wxS("pModel"));
	NInt32 status = 0;
	CheckResult(LVEngineGeneralizeModel(engine_.GetHandle(), hModel, &status));
	return status;
}

NResult LVLearning::RemoveFromModel(wxLVModel *pModel, NInt32 refId)
{
	const HNObject hModel = ArgumentHandle(pModel, wxS("pModel"));
	return CheckResult(LVEngineRemoveFromModel(engine_.GetHandle(), hModel, refId));
}

LVRecognition::LVRecognition(wxLVEngine &engine)
	: engine_(engine), details_(new RecognitionDetailsCollection(
						   &engine, LVRecGetDetailsCount, LVRecGetDetails, wxLVRecognitionDetails::FromHandle))
{
}

void LVRecognition::ReloadDetails()
{
	details_->ClearItems();
	details_->IncrementChangeCount();
	details_->Refresh();
}

LVRecognition::~LVRecognition()
{
	// The clearing below comes before keptModels_ is destroyed, so the engine is told to drop the
	// models while their wrappers still exist. Models added by plain pointer are not kept here,
	// and a set made of those alone is left as it is.
	if (keptModels_.empty()) return;
	// A failure here leaves the set as it is; the engine then takes its
	// models out itself before it goes.
	NErrorSuppress(LVRecClearModels(engine_.GetHandle()));
}

NInt32 LVRecognition::AddModel(std::unique_ptr<wxLVModel> &pModel, NInt32 modelId)
{
	// Room is made before the engine is told, so push_back cannot run out of memory once the
	// engine has accepted the model. Only status 1 moves the pointer; with another status the
	// caller still owns the model.
	keptModels_.reserve(keptModels_.size() + 1);
	const NInt32 status = AddModel(pModel.get(), modelId);
	if (status == 1) keptModels_.push_back(std::move(pModel));
	return status;
}

NInt32 LVRecognition::AddModel(wxLVModel *pModel, NInt32 modelId)
{
	const HNObject hModel = ArgumentHandle(pModel, wxS("pModel"));
	NInt32 status = 0;
	CheckResult(LVRecAddModel(engine_.GetHandle(), hModel, modelId, &status));
	// With another status the list of details stays as it was.
	if (status == 1) ReloadDetails();
	return status;
}

void LVRecognition::RemoveModel(NInt32 modelId)
{
	CheckResult(LVRecRemoveModel(engine_.GetHandle(), modelId));
	ReloadDetails();
}

void LVRecognition::ClearModels()
{
	CheckResult(LVRecClearModels(engine_.GetHandle()));
	ReloadDetails();
}

NInt32 LVRecognition::GetModelIds(NInt32 *modelIds)
{
	return CheckResult(LVRecGetModelIds(engine_.GetHandle(), modelIds));
}

bool LVRecognition::Recognize(Images::wxNImage *pImage)
{
	const HNObject hImage = ArgumentHandle(pImage, wxS("pImage"));
	NBool recognized = NFalse;
	CheckResult(LVRecRecognize(engine_.GetHandle(), hImage, &recognized));
	// The list is rebuilt whether or not something was recognized, so it does not go on showing
	// the previous image's details.
	ReloadDetails();
	return recognized != NFalse;
}

void LVRecognition::SetTrackingImageSize(const LVSize &size)
{
	CheckResult(LVRecSetTrackingImageSize(engine_.GetHandle(), &size));
}

wxLVEngine::wxLVEngine() : wxNObject(CreateHandle(LVEngineCreate), LVEngineTypeOf(), true)
{
	learning_ = std::make_unique<LVLearning>(*this);
	recognition_ = std::make_unique<LVRecognition>(*this);
}

wxLVEngine::~wxLVEngine()
{
	// The destructor of LVRecognition uses the engine's handle, so it has to run here, before the
	// base class is destroyed.
	recognition_.reset();
	learning_.reset();
	DropSegmentationImages();
}

wxLVModel *wxLVEngine::CreateModel()
{
	HNObject hModel = nullptr;
	CheckResult(LVEngineCreateModel(GetHandle(), 0, &hModel));
	try
	{
		return wxLVModel::FromHandle(hModel);
	}
	catch (...)
	{
		// No wrapper came back, so the new handle is freed here.
		NObjectFree(hModel);
		throw;
	}
}

}
