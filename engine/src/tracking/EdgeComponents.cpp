/*
 * Collects touching edge pixels into lists by a depth-first flood fill that erases the image as it
 * goes.
 */
#include "tracking/EdgeComponents.h"

namespace Tessivar::Lumivane::Internal
{

void GrowRegion8(const cv::Mat &image, cv::Point p, std::vector<cv::Point> &stack, int threshold)
{
	for (const NeighbourOffset &offset : kNeighbourOrder)
	{
		const cv::Point q(p.x + offset.dx, p.y + offset.dy);
		if (q.x < 0 || q.x >= image.cols || q.y < 0 || q.y >= image.rows) continue;
		if (static_cast<int>(image.at<uchar>(q.y, q.x)) > threshold) stack.push_back(q);
	}
}

void LabelEdgeComponents(cv::Mat &image, std::vector<EdgeComponent> &components)
{
	CV_Assert(image.type() == CV_8UC1);
	std::vector<cv::Point> stack;
	for (int y = 0; y < image.rows; ++y)
	{
		// Points into the image being erased, so pixels taken by an earlier component read as zero
		// here.
		const uchar *row = image.ptr<uchar>(y);
		for (int x = 0; x < image.cols; ++x)
		{
			if (!row[x]) continue;
			EdgeComponent component;
			stack.clear();
			GrowRegion8(image, {x, y}, stack, 0);
			component.emplace_back(x, y);
			image.at<uchar>(y, x) = 0;
			while (!stack.empty())
			{
				// Pixels (0,0), (1,0) and (0,1) give the list (0,0), (0,1), (1,0), (1,0): the last
				// was pushed by both others before it was cleared.
				const cv::Point p = stack.back();
				stack.pop_back();
				component.push_back(p);
				image.at<uchar>(p.y, p.x) = 0;
				GrowRegion8(image, p, stack, 0);
			}
			components.push_back(std::move(component));
		}
	}
}

}
