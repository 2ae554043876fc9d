// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QImage>
#include <QString>

#include <functional>

#include "pace/dial_geometry.h"
#include "platform/raster.h"
#include "progress/status_texts.h"
#include "settings/recent.h"
#include "settings/settings.h"

// What the reading session shows, said in its own terms: a window implements it and draws.
// Every call is a report of state the session already holds; a view that ignores one loses
// nothing but the picture.
class ReadingView {
  public:
    virtual ~ReadingView() = default;
    // The composed page and where the field lies in the client area.
    virtual void ShowPage(const platform::Raster&) {}
    virtual void PlaceField(int /*width*/, int /*height*/) {}
    // The round target, in field coordinates, and whether it is on show.
    virtual void MoveTarget(int /*x*/, int /*y*/) {}
    virtual void ShowTarget(bool /*shown*/) {}
    // The scrolling strip: on while a scrolling display runs; Update repaints it.
    virtual void ShowStrip(bool /*on*/, int /*width*/, int /*height*/) {}
    virtual void UpdateStrip() {}
    // A start begins: what the window has not yet made of what a start needs is made now.
    virtual void Starting() {}
    // The display started or stopped (the start command's caption and glyph).
    virtual void ShowRunning(bool /*running*/) {}
    // A file is open and can be read: the start button and command become available.
    virtual void ShowFileReady() {}
    // A panel's text, and the same figures in fewer words for a bar too narrow for all the
    // texts (empty: the text has none).
    virtual void ShowStatusText(StatusPanel /*panel*/, const QString& /*text*/,
                                const QString& /*brief*/) {}
    // A dial frame, drawn when `frame` is called (see Dial::Show), and the part of it that
    // differs from the frame shown before.
    virtual void ShowDialFrame(const dial::FrameSource& /*frame*/,
                               const dial::Change& /*changed*/) {}
    virtual void ShowBook(const platform::Raster&) {}
    virtual void SetCaption(const QString&) {}
    virtual void ShowSound(bool /*on*/) {}
    virtual void ShowAlignment(settings::Alignment) {}
    virtual void ShowDisplayMode(settings::DisplayMode) {}
    // The field's background colour (0x00BBGGRR), which the window around it takes too.
    virtual void ShowBackground(int /*bgr*/) {}
    // The target's picture, for the target control.
    virtual void ShowTargetPicture(const QImage&) {}
    // The recent-file items: list slots from `first` on, at most `count` of them.
    virtual void ShowRecentFiles(const settings::RecentList&, int /*first*/, int /*count*/) {}
    // The open file's contents changed (a plain text's headings were found).
    virtual void ShowContents() {}
    // Work that may take long (an e-book's conversion), with what to say while it runs. A view
    // on screen runs it off its thread and stays responsive; without one it runs in place.
    virtual void RunLongWork(const QString& /*label*/, const std::function<void()>& work) {
        work();
    }
};
