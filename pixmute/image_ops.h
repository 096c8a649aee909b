#pragma once
// The image work of the blur tool on OpenCV matrices: loading as stored, the 8-bit
// three-channel picture of the view, the accumulated box blur of a region, and saving
// by file extension. OpenCV reports some failures by exception; these functions catch
// them and return a result instead.

#include <QRect>
#include <QSize>
#include <opencv2/core.hpp>
#include <string>

namespace zelvo::pixmute {

// Side of the square normalised box filter that blurs a marked region.
inline constexpr int kBlurBoxSize = 80;

// The image as stored (any depth and channel count); empty when it cannot be read.
cv::Mat LoadImageFile(const std::string& path);

// An 8-bit three-channel (BGR) form of any image, for display only: grey levels are
// repeated into the three channels, alpha is dropped, 16-bit and floating-point
// samples are brought to 0..255. The input itself is never changed.
cv::Mat ToViewImage(const cv::Mat& image);

// The 8-bit three-channel picture of `image` resized bilinearly to `size`.
cv::Mat ScaleForView(const cv::Mat& image, QSize size);

// Blurs `region` of `work` in place with the normalised 80 x 80 box filter; pixels
// around the region feed the filter as they would for the whole image, nothing outside
// the region changes. False (and `work` unchanged) for an empty region.
bool BlurImageRegion(cv::Mat& work, const QRect& region);

// Fills `region` of `work` with solid black (opaque where the image has alpha): unlike a
// blur, nothing of what was there can be recovered. False for an empty region.
bool FillImageRegion(cv::Mat& work, const QRect& region);

// Writes `image` in the format that the extension of `path` names; a format of 8-bit
// samples only (JPEG, BMP, WebP) gets wider samples brought to 0..255 as the view
// shows them. False when there is no writer for the extension or the file cannot be
// written.
bool WriteImageFile(const std::string& path, const cv::Mat& image);

// `path` with ".jpg" added when its file name has no extension, since the save dialog
// offers JPEG files and a name without extension names no format.
std::string WithDefaultExtension(const std::string& path);

// A file name from the command line as a path of this system. The command line cuts
// values at every '/', so a caller writes the folders of a path with '\' instead
// ("\home\me\shot.jpg"); each '\' is a folder separator here.
std::string FromCommandLinePath(const std::string& value);

}  // namespace zelvo::pixmute
