#pragma once
// Image sizes whose window layouts the tests check: the small video frames that the
// suite captures, sizes narrower than the four buttons, and extreme aspect ratios.

#include <QRect>
#include <QSize>
#include <string>
#include <utility>
#include <vector>

namespace zelvo::pixmute::test {

struct LayoutCase {
    const char* name;
    QSize image;
};

inline const std::vector<LayoutCase>& LayoutCases() {
    static const std::vector<LayoutCase> cases = {
        {"QCIF 176x144", QSize(176, 144)},
        {"40x30", QSize(40, 30)},
        {"1x1", QSize(1, 1)},
        {"just narrower 342x200", QSize(342, 200)},
        {"wide 4000x60", QSize(4000, 60)},
        {"tall 60x4000", QSize(60, 4000)},
        {"D1 704x480", QSize(704, 480)},
    };
    return cases;
}

// "; "-separated faults: each pair of rectangles that overlap and each rectangle that is
// not inside `room`. Empty when the layout is sound.
inline std::string LayoutFaults(const std::vector<std::pair<const char*, QRect>>& rects,
                                const QRect& room) {
    std::string faults;
    const auto add = [&faults](const std::string& fault) {
        faults += (faults.empty() ? "" : "; ") + fault;
    };
    for (size_t i = 0; i < rects.size(); ++i) {
        if (!room.contains(rects[i].second))
            add(std::string(rects[i].first) + " leaves the window");
        for (size_t j = i + 1; j < rects.size(); ++j) {
            if (rects[i].second.intersects(rects[j].second)) {
                add(std::string(rects[i].first) + " overlaps " + rects[j].first);
            }
        }
    }
    return faults;
}

}  // namespace zelvo::pixmute::test
