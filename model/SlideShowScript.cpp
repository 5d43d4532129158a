/*
 * Builds the slideshow HTML page as text: a fixed template holds three tags, SlideShowImageLines
 * turns the page list into script lines, and FillSlideShowScript fills all three through
 * SubstituteTags. In the page, Start loads the first page into the frame and preloads the second
 * image. Each later Next fades the frame out, swaps the page after half the fade time, fades it
 * back in and preloads the following image.
 */
#include "model/SlideShowScript.h"

#include <cstdio>

#include "model/TagSubstitution.h"

namespace vev {

namespace {

// A script string's content: quotes, backslashes, line breaks and "<" (so
// that no "</script>" can end the script) escaped.
std::string ScriptText(const std::string& Text) {
  std::string Out;
  for (const char C : Text) {
    const auto U = static_cast<unsigned char>(C);
    // Each listed byte becomes a two-digit hex escape, e.g. a line feed becomes \x0a, so a name
    // can neither end the single-quoted string nor break the script line; bytes of 0x80 and above
    // pass unchanged.
    if (C == '\'' || C == '"' || C == '\\' || C == '<' || C == '>' || U < 0x20) {
      char Buffer[8];
      std::snprintf(Buffer, sizeof Buffer, "\\x%02x", U);
      Out += Buffer;
    } else {
      Out += C;
    }
  }
  return Out;
}

}  // namespace

const std::string& SlideShowScript() {
  // Built once on first call and shared by reference. ShowTime includes the fade, so a speed of
  // 3000 brings a new page every 5000 ms; Next stops once the frame no longer shows the current
  // page, also when reading the frame's address throws.
  static const std::string Page = R"PAGE(<html>
<head>
<title>Slide Show</title>
<style type="text/css">
body { margin: 0; padding: 0; overflow: hidden; background: black; }
#SlideFrame { position: absolute; left: 0; top: 0; width: 100%; height: 100%; border: 0;
  opacity: 1; transition: opacity 1000ms; }
</style>
<script type="text/javascript">
var FadeTime = 2000;
var ShowTime = FadeTime + %SlideShowSpeed;
var Loop = %SlideShowLoop;
var Pages = new Array();
%SlideShowImages
var Current = 0;
var Ahead = new Image();
var Timer = null;

function FileOf(Url) {
  var Parts = String(Url).split(/[\/\\]/);
  return decodeURIComponent(Parts[Parts.length - 1]);
}

function FramePageIndex() {
  try {
    var Name = FileOf(document.getElementById("SlideFrame").contentWindow.location.href);
    for (var i = 0; i < Pages.length; i++)
      if (FileOf(Pages[i][0]) == Name) return i;
  } catch (e) {
  }
  return -1;
}

function LoadAhead(Index) {
  if (Index < Pages.length) Ahead.src = Pages[Index][1];
}

function Show(Index) {
  var Frame = document.getElementById("SlideFrame");
  Frame.style.opacity = 0;
  setTimeout(function () {
    Frame.src = Pages[Index][0];
    Frame.style.opacity = 1;
    LoadAhead(Index + 1 < Pages.length ? Index + 1 : 0);
  }, FadeTime / 2);
}

function Next() {
  if (Pages.length == 0) return;
  if (FramePageIndex() != Current) return;  // the visitor went elsewhere: the show stops
  var Following = Current + 1;
  if (Following >= Pages.length) {
    if (!Loop) return;
    Following = 0;
  }
  Current = Following;
  Show(Current);
  Timer = setTimeout(Next, ShowTime);
}

function Start() {
  if (Pages.length == 0) return;
  Current = 0;
  document.getElementById("SlideFrame").src = Pages[0][0];
  LoadAhead(1);
  Timer = setTimeout(Next, ShowTime);
}
</script>
</head>
<body onload="Start()">
<iframe name="SSframe" id="SlideFrame" src="about:blank">
Your browser does not support frames. Unfortunately you can not view this page.
</iframe>
<noframes>
Your browser does not support frames. Unfortunately you can not view this page.
</noframes>
</body>
</html>
)PAGE";
  return Page;
}

std::string SlideShowImageLines(const std::vector<TSlideShowPage>& Pages) {
  std::string Lines;
  // Each line ends with CR LF, e.g. Pages[0] = ['p1.html', 'p1.jpg']; the index is the vector
  // position, so the script array has no gaps.
  for (size_t I = 0; I < Pages.size(); ++I)
    Lines += "Pages[" + std::to_string(I) + "] = ['" + ScriptText(Pages[I].PageFileName) + "', '" +
             ScriptText(Pages[I].ImageFileName) + "'];\r\n";
  return Lines;
}

std::string FillSlideShowScript(int SpeedMilliseconds, bool Loop,
                                const std::vector<TSlideShowPage>& Pages) {
  // The image lines are inserted as data, so a "<_delete>" inside a file name stays text; a speed
  // of -500 becomes "0", giving a ShowTime of 2000 ms.
  return SubstituteTags(SlideShowScript(),
                        {"%SlideShowSpeed", "%SlideShowLoop", "%SlideShowImages"},
                        {std::to_string(SpeedMilliseconds < 0 ? 0 : SpeedMilliseconds),
                         Loop ? "true" : "false", SlideShowImageLines(Pages)});
}

}  // namespace vev
