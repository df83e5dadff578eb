// A font asked for by cell height gets the point size that wx's own search by pixel size gives:
// for a table of heights, weights, slants and faces on the display it is run on, each size is
// compared with wxFont's. Prints each difference and exits 1 if there is any.
// Run by point_size.sh on a virtual display.
#include "framework/wx/point_size.h"

#include <wx/app.h>
#include <wx/fontenum.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kHeights[] = {1, 2, 3, 5, 8, 9, 10, 11, 12, 13, 14, 16, 18, 21, 24, 31, 40, 48, 60, 75, 96, 128, 150};
// Faces beside the desktop's: the first few that fontconfig lists, whichever are installed.
constexpr std::size_t kOtherFaces = 3;

int Differences() {
    std::vector<wxString> faces{wxString()};
    wxArrayString installed = wxFontEnumerator::GetFacenames();
    installed.Sort();
    for (std::size_t i = 0; i < installed.size() && i < kOtherFaces; ++i) {
        faces.push_back(installed[i]);
    }
    int differences = 0;
    for (const wxString& face : faces) {
        for (const int weight : {wxFONTWEIGHT_NORMAL, wxFONTWEIGHT_BOLD}) {
            for (const bool italic : {false, true}) {
                for (const int height : kHeights) {
                    const auto styled = [&](wxFontInfo info) {
                        if (!face.empty()) {
                            info.FaceName(face);
                        }
                        return info.Weight(weight).Italic(italic);
                    };
                    const int expected = wxFont(styled(wxFontInfo(wxSize(0, height)))).GetPointSize();
                    const int found = LargestPointSizeWithin(wxFont(styled(wxFontInfo())), height);
                    if (found != expected) {
                        ++differences;
                        std::printf("face '%s' weight %d italic %d height %d: wx %d, found %d\n",
                                    face.utf8_str().data(), weight, italic ? 1 : 0, height, expected, found);
                    }
                }
            }
        }
    }
    return differences;
}

// Compares once started, and ends with the result in place of running an event loop.
class PointSizeTest : public wxApp {
public:
    bool OnInit() override {
        const int differences = Differences();
        std::printf("%d differences\n", differences);
        m_status = differences == 0 ? 0 : 1;
        return true;
    }
    int OnRun() override { return m_status; }

private:
    int m_status = 1;
};

}  // namespace

wxIMPLEMENT_APP(PointSizeTest);
