#ifndef WX_LV_ENGINE_H_INCLUDED
#define WX_LV_ENGINE_H_INCLUDED

// The recognition engine for the GUI: the engine with its learning and
// recognition parts, models, outlines and recognition results.  Every
// failing engine call is thrown as its wrapper exception.  Results belong to
// the engine: their wrappers are made anew after every call that changes
// them, so callers that keep an outline make their own shape.

#include <LVEngine.h>
#include <LVModel.h>
#include <LVShape.h>
#include <wxNCollections.h>
#include <wxNImages.h>
#include <wxNObject.h>

#include <memory>
#include <vector>

namespace Tessivar
{

namespace Geometry
{
// Two coordinates, x and y; the engine's own point record.
using wxNPointD = ::NPointD;
}

namespace Lumivane
{

class wxLVEngine;
class wxLVRecognitionDetails;

class N_CLASS_EXPORT wxLVModel : public wxNObject
{
public:
	// Claims the handle.
	explicit wxLVModel(HNObject handle);
	// NULL gives NULL.
	static wxLVModel *FromHandle(HNObject handle);
	wxNObject *CreateFromHandle(HNObject handle) override { return FromHandle(handle); }

	bool IsEmpty();
	bool IsGeneralized();
	NInt32 GetSize();
	// The blob into pBuffer; its length.
	NInt32 Save(void *pBuffer, NInt32 bufferSize);
	// The number of bytes the model took from the blob.
	NInt32 Load(const void *pBuffer, NInt32 bufferSize);

	wxDECLARE_ABSTRACT_CLASS(wxLVModel);
};

class N_CLASS_EXPORT wxLVShape : public wxNObject
{
public:
	using PointCollection = wxNStructCollection<Geometry::wxNPointD>;

	// A new empty outline.
	wxLVShape();
	// NULL gives NULL; claim: the wrapper frees the handle.
	static wxLVShape *FromHandle(HNObject handle, bool claim);
	wxNObject *CreateFromHandle(HNObject handle) override { return FromHandle(handle, true); }

	PointCollection *GetPoints();
	bool IsValid();
	Geometry::wxNPointD GetCenter();
	// Positive inside, zero on the outline, negative outside; with measure
	// the signed distance.
	NDouble GetPointDistance(const Geometry::wxNPointD &point, bool measure);
	void Rotate(NDouble angle);
	void Translate(const Geometry::wxNPointD &offset);
	void Scale(NDouble factor);

private:
	explicit wxLVShape(HNObject handle);
	void MakePoints();

	std::unique_ptr<PointCollection> points_;

	wxDECLARE_ABSTRACT_CLASS(wxLVShape);
};

class N_CLASS_EXPORT wxLVRecognitionDetails : public wxNObject
{
public:
	// NULL gives NULL; the handle stays the engine's.
	static wxLVRecognitionDetails *FromHandle(HNObject handle);
	~wxLVRecognitionDetails() override;

	NDouble GetScore();
	bool IsTracked();
	NInt32 GetModelId();
	// The result's outline, owned by this wrapper.
	wxLVShape *GetShape() const noexcept { return shape_; }

private:
	explicit wxLVRecognitionDetails(HNObject handle);

	wxLVShape *shape_ = nullptr;

	wxDECLARE_ABSTRACT_CLASS(wxLVRecognitionDetails);
};

using RecognitionDetailsCollection = wxNObjectReadOnlyCollection<wxLVRecognitionDetails>;

class N_CLASS_EXPORT LVLearning
{
public:
	explicit LVLearning(wxLVEngine &engine) noexcept : engine_(engine) {}

	// Object i is given by masks[i] and/or shapes[i]; either array or entry
	// may be NULL.
	void UpdateModelWithShapes(wxLVModel *pModel, Images::wxNImage *pImage, NInt32 count, Images::wxNImage **masks,
		wxLVShape **shapes, NInt32 *refIds, NInt32 *statuses);
	// 1: generalised.
	NInt32 GeneralizeModel(wxLVModel *pModel);
	NResult RemoveFromModel(wxLVModel *pModel, NInt32 refId);

private:
	wxLVEngine &engine_;
};

class N_CLASS_EXPORT LVRecognition
{
public:
	explicit LVRecognition(wxLVEngine &engine);
	// Takes the models it keeps out of the engine's set before it frees
	// them: the set refers to them.
	~LVRecognition();
	LVRecognition(const LVRecognition &) = delete;
	LVRecognition &operator=(const LVRecognition &) = delete;

	// 1: added, and the results are reloaded.
	NInt32 AddModel(wxLVModel *pModel, NInt32 modelId);
	// The same; on status 1 the part keeps the model until it ends (pModel
	// becomes NULL), on any other outcome pModel stays the caller's.
	NInt32 AddModel(std::unique_ptr<wxLVModel> &pModel, NInt32 modelId);
	void RemoveModel(NInt32 modelId);
	void ClearModels();
	// The number of models in recognition; their ids into modelIds when
	// given.
	NInt32 GetModelIds(NInt32 *modelIds);
	bool Recognize(Images::wxNImage *pImage);
	void SetTrackingImageSize(const LVSize &size);
	RecognitionDetailsCollection *GetRecognitionDetails() noexcept { return details_.get(); }

private:
	void ReloadDetails();

	wxLVEngine &engine_;
	std::unique_ptr<RecognitionDetailsCollection> details_;
	std::vector<std::unique_ptr<wxLVModel>> keptModels_;
};

class N_CLASS_EXPORT wxLVEngine : public wxNObject
{
public:
	// A new engine with default parameters.
	wxLVEngine();
	~wxLVEngine() override;

	// A new empty model.
	wxLVModel *CreateModel();
	LVLearning *GetLearning() noexcept { return learning_.get(); }
	LVRecognition *GetRecognition() noexcept { return recognition_.get(); }

	// Segmentation by colour.  The mask, background and segmented images
	// the engine hands out stay the engine's; their wrappers are kept here,
	// one per kind, until the segmentation size changes.
	LVSize GetSegmentationImageSize();
	void SetSegmentationImageSize(const LVSize &size);
	// Segments one frame of the segmentation size against the background
	// (and the holder model, when one is loaded); whether it has a
	// foreground.
	bool SegmentImage(Images::wxNImage *pImage, Images::wxNImage **ppMask, Images::wxNImage **ppBackground,
		Images::wxNImage **ppSegmented);
	// Feeds one frame to the background model; whether it needs more.
	bool LearnBackground(Images::wxNImage *pImage, Images::wxNImage **ppBackground);
	void ResetBackgroundModel();
	void ResetHolderModel();
	void ResetObjectModel();
	NInt32 GetObjectModelSize();
	// The object colour model into pBuffer; the bytes written.
	NInt32 SaveObjectModel(void *pBuffer, NInt32 bufferSize);
	// A stored colour model as the holder model; the bytes read.
	NInt32 LoadHolderModel(const void *pBuffer, NInt32 bufferSize);
	// Learns the frame's object given by pMask (NULL: the whole frame) into
	// pModel.
	void UpdateModel(Images::wxNImage *pMask, wxLVModel *pModel, Images::wxNImage *pImage, NInt32 *pRefId,
		NInt32 *pStatus);

private:
	// Slots of the kept segmentation images.
	enum SegmentationSlot
	{
		MaskSlot,
		BackgroundSlot,
		SegmentedSlot,
		SegmentationSlotCount
	};
	// The kept wrapper of slot for hImage, made anew when the slot holds
	// none or another image.
	Images::wxNImage *KeepSegmentationImage(SegmentationSlot slot, HNImage hImage);
	void DropSegmentationImages() noexcept;

	// Recognition goes first.
	std::unique_ptr<LVLearning> learning_;
	std::unique_ptr<LVRecognition> recognition_;
	std::unique_ptr<Images::wxNImage> segmentationImages_[SegmentationSlotCount];

	wxDECLARE_ABSTRACT_CLASS(wxLVEngine);
};

}

}

#endif
