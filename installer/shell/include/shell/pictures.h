// The window's pictures, drawn by code into small RGBA images with smooth edges: the three
// close-button states, the dialog icons, the logo emblem and the welcome illustration.
#pragma once

#include <FL/Fl_RGB_Image.H>

namespace installer {

enum class Picture {
    CloseNormal,    // 40 x 20: white "x" on a transparent ground
    CloseHot,       // 40 x 20: white "x" on a red band
    ClosePressed,   // 40 x 20: pinkish "x" on a darker red band
    ErrorIcon,      // 35 x 35: orange-red disc with a white cross
    QuestionIcon,   // 32 x 32: blue disc (the question mark is drawn as text over it)
    LogoEmblem,     // 44 x 44: white disc with a green cross
    Illustration,   // 150 x 140: a computer with the product's cross
};

// The image of a picture, made on first use and kept for the life of the process.
Fl_RGB_Image* PictureImage(Picture picture);

}  // namespace installer
