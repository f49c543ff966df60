#!/usr/bin/env python3
"""Writes the template screens under assets/UI (settings, update-required and no-ads popups; the
tracking-permission, consent, no-internet, loading and ads-not-ready overlays), the gear button
of the in-game HUD and the click sound of the game-over panel's buttons, in the look of the game's other screens: navy rounded cards, bold
white and yellow text, big rounded green buttons that click with "Sounds/ButtonPress".

Run it after changing a layout here; the JSON files are what the game loads.
"""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from assetgen.common import ROOT, write  # noqa: E402

NAVY = "#1d2b4c"
CARD = "#2b4270"
YELLOW = "#ffd23f"
GREEN = "#5fc46a"
RED = "#ff4d6d"
WHITE = "#ffffff"
CLICK = "Sounds/ButtonPress"


def rt(pos=(0, 0), size=(100, 100), anchor=(0.5, 0.5), stretch=False):
    if stretch:
        return {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5],
                                                     "anchoredPosition": [0, 0], "sizeDelta": [0, 0]}}
    return {"type": "RectTransform", "fields": {"anchorMin": list(anchor), "anchorMax": list(anchor),
                                                 "pivot": [0.5, 0.5], "anchoredPosition": list(pos),
                                                 "sizeDelta": list(size)}}


def image(color, radius=0, raycast=False, sprite=None, **extra):
    f = {"color": color, "raycastTarget": raycast}
    if radius:
        f["cornerRadius"] = radius
    if sprite:
        f["sprite"] = sprite
    f.update(extra)
    return {"type": "Image", "fields": f}


def text(s, size, color=WHITE, bold=True, rich=False, raycast=False, wrap=True):
    f = {"text": s, "fontSize": size, "bold": bold, "alignment": "MiddleCenter", "color": color,
         "raycastTarget": raycast, "wrap": wrap}
    if rich:
        f["richText"] = True
    return {"type": "Text", "fields": f}


def obj(name, components, children=(), id=None, active=True):
    o = {"name": name}
    if id:
        o["id"] = id
    if not active:
        o["active"] = False
    o["components"] = list(components)
    if children:
        o["children"] = list(children)
    return o


def label(name, s, size, pos, box, color=WHITE, rich=False, id=None, raycast=False):
    return obj(name, [rt(pos, box), text(s, size, color, rich=rich, raycast=raycast)], id=id)


def button(name, id, caption, pos, size=(620, 170), color=GREEN, caption_color=WHITE, calls=(), font=72):
    """A big rounded button (ZorButton: shrinks while held, clicks on release inside)."""
    return obj(name, [rt(pos, size), image(color, radius=size[1] // 2, raycast=True),
                      {"type": "ZorButton", "fields": {"clickSound": CLICK,
                                                       "onClick": [{"target": {"ref": t}, "method": m}
                                                                   for t, m in calls]}}],
               [obj("Label", [rt(stretch=True), text(caption, font, caption_color)])], id=id)


def close_button(id, card_size):
    """The round red X at the card's top-right corner."""
    x, y = card_size[0] / 2 - 70, card_size[1] / 2 - 70
    return obj("Close Button", [rt((x, y), (120, 120)), image(RED, radius=60, raycast=True),
                                {"type": "ZorButton", "fields": {"clickSound": CLICK}}],
               [obj("Label", [rt(stretch=True), text("X", 64)])], id=id)


def card(size):
    return obj("Card", [rt(stretch=True), image(CARD, radius=64, raycast=True)],
               [obj("Rim", [rt((0, 0), (size[0] - 24, size[1] - 24)), image("#ffffff14", radius=54)])])


def screen(name, kind, size, fields, children, root_id="screen"):
    """A popup or overlay root: the card centred on the screen, the view component on the root."""
    f = {"ContentType": name}
    f.update(fields)
    return {"name": name, "objects": [obj(name, [rt((0, 0), size), {"type": kind, "fields": f}],
                                          [card(size)] + list(children), id=root_id, active=False)]}


def settings_popup():
    size = (900, 820)
    switch = obj("Sound Switch", [
        rt((170, -20), (260, 120)), image(NAVY, radius=60, raycast=True),
        {"type": "SliderButton", "fields": {
            "_activeImage": {"ref": "switchFill:Image"},
            "_enabledPosition": {"ref": "switchOnPos"}, "_enabledKnob": {"ref": "switchOnKnob"},
            "_disabledPosition": {"ref": "switchOffPos"}, "_disabledKnob": {"ref": "switchOffKnob"},
            "_isEnabled": True,
            "onSwitchedOn": [{"target": {"ref": "screen:SettingsPopup"}, "method": "SetVolume(true)"}],
            "onSwitchedOff": [{"target": {"ref": "screen:SettingsPopup"}, "method": "SetVolume(false)"}]}}], [
        obj("Fill", [rt((0, 0), (244, 104)), image(GREEN, radius=52, type="Filled", fillMethod="Horizontal",
                                                  fillAmount=1)], id="switchFill"),
        obj("On Position", [rt((68, 0), (10, 10))], id="switchOnPos"),
        obj("Off Position", [rt((-68, 0), (10, 10))], id="switchOffPos"),
        obj("On Knob", [rt((68, 0), (96, 96)), image(WHITE, radius=48)],
            [obj("Mark", [rt(stretch=True), text("ON", 30, GREEN)])], id="switchOnKnob"),
        obj("Off Knob", [rt((-68, 0), (96, 96)), image("#c9d2e3", radius=48)],
            [obj("Mark", [rt(stretch=True), text("OFF", 28, NAVY)])], id="switchOffKnob", active=False),
    ], id="soundSwitch")
    row = obj("Sound Row", [rt((0, 20), (760, 200)), image("#ffffff14", radius=40)], [
        label("Caption", "SOUND", 68, (-170, -20), (360, 120)),
        switch,
    ])
    return screen("SettingsPopup", "SettingsPopup", size, {
        "CloseButton": {"ref": "closeButton:ZorButton"}, "_audioSwitch": {"ref": "soundSwitch:SliderButton"}}, [
        label("Title", "SETTINGS", 96, (0, 290), (700, 140), YELLOW),
        row,
        label("Hint", "Sound effects on or off", 44, (0, -240), (760, 90), "#ffffffb3"),
        close_button("closeButton", size),
    ])


def update_required_popup():
    size = (900, 900)
    return screen("UpdateRequiredPopup", "UpdateRequiredPopup", size, {}, [
        obj("Badge", [rt((0, 290), (170, 170)), image(YELLOW, radius=85)],
            [obj("Mark", [rt(stretch=True), text("!", 120, NAVY)])]),
        label("Title", "UPDATE REQUIRED", 70, (0, 140), (840, 110), YELLOW),
        label("Body", "A new version of Tumblewick is out.\nUpdate to keep playing!", 50, (0, -50),
              (780, 180)),
        button("OK Button", "okButton", "UPDATE", (0, -290), calls=[("screen:UpdateRequiredPopup", "OnOkButtonClicked")]),
    ])


def no_ads_popup():
    size = (900, 880)
    buy = button("Buy Button", "buyButton", "NO ADS", (0, -280), color=YELLOW, caption_color=NAVY)
    buy["components"].append({"type": "NoAdsButtonElement", "fields": {"_button": {"ref": "buyButton:ZorButton"},
                                                                      "_content": {"ref": "noAdsContent"}}})
    return screen("NoAdsPopup", "NoAdsPopup", size, {
        "CloseButton": {"ref": "closeButton:ZorButton"}, "_button": {"ref": "buyButton:ZorButton"},
        "_noAdsElement": {"ref": "buyButton:NoAdsButtonElement"}}, [
        label("Title", "REMOVE ADS", 96, (0, 290), (760, 140), YELLOW),
        obj("Offer", [rt((0, 40), (760, 260))], [
            label("Body", "Play every level\nwithout a single ad!", 56, (0, 0), (760, 240)),
        ], id="noAdsContent"),
        buy,
        close_button("closeButton", size),
    ])


def idfa_overlay():
    size = (940, 1180)
    header = "<b><color=#02CE55>Allow now</color></b>, so you will not be distracted by random ads later!"
    return screen("IDFAAuthorizationOverlay", "IDFAAuthorizationOverlay", size, {
        "_headerText": {"ref": "header:Text"}, "_descriptionText": {"ref": "description:Text"},
        "_laterButton": {"ref": "laterButton:ZorButton"}, "_allowButton": {"ref": "allowButton:ZorButton"},
        "_glowImage": {"ref": "glow:Image"}}, [
        obj("Shield", [rt((0, 400), (220, 220)), image(GREEN, radius=110)],
            [obj("Mark", [rt(stretch=True), text("AD", 84, WHITE)])]),
        obj("Header Box", [rt((0, 140), (840, 240)), image(WHITE, radius=40)], [
            obj("Header", [rt((0, 0), (780, 220)), text(header, 52, NAVY, bold=False, rich=True)], id="header"),
        ]),
        label("Description", "97% of users want to see tailored ads.", 46, (0, -60), (800, 120),
              id="description"),
        obj("Glow", [rt((0, -250), (700, 230)), image(GREEN, radius=115)], id="glow"),
        button("Allow Button", "allowButton", "ALLOW", (0, -250)),
        button("Later Button", "laterButton", "Later", (0, -455), size=(420, 110), color="#ffffff1f", font=52),
    ])


def consent_overlay():
    size = (940, 1000)
    body = ('We use your data to improve the game and to show ads that fit you. Read our '
            '<link="https://www.example.com/tumblewick/privacy"><color=#ffd23f><b>privacy policy</b></color></link>'
            ' and our <link="https://www.example.com/tumblewick/terms"><color=#ffd23f><b>terms of use</b></color>'
            '</link>.')
    ok = button("OK Button", "okButton", "OK", (0, -330), calls=[("screen:ConsentOverlay", "OnOkButtonClicked")])
    return screen("ConsentOverlay", "ConsentOverlay", size, {
        "CloseButton": {"ref": "okButton:ZorButton"}, "_linkText": {"ref": "links:Text"}}, [
        label("Title", "YOUR PRIVACY", 92, (0, 370), (800, 140), YELLOW),
        obj("Links", [rt((0, 40), (820, 440)), text(body, 48, WHITE, bold=False, rich=True, raycast=True)],
            id="links"),
        ok,
    ])


def notice_overlay(name, kind, title, body, badge, badge_color, close=False):
    size = (900, 760)
    fields = {}
    children = [
        obj("Badge", [rt((0, 230), (170, 170)), image(badge_color, radius=85)],
            [obj("Mark", [rt(stretch=True), text(badge, 100 if len(badge) == 1 else 64, NAVY)])]),
        label("Title", title, 84, (0, 60), (820, 120), YELLOW),
        label("Body", body, 48, (0, -110), (780, 200)),
    ]
    if close:
        fields["CloseButton"] = {"ref": "okButton:ZorButton"}
        children[2] = label("Body", body, 48, (0, -80), (780, 160))
        children.append(button("OK Button", "okButton", "OK", (0, -260), size=(460, 150)))
    return screen(name, kind, size, fields, children)


def gear_sprite():
    import math
    teeth = []
    for k in range(8):
        a = k * 45
        teeth.append(f'<rect x="56" y="14" width="16" height="24" rx="4" fill="#ffffff" '
                     f'transform="rotate({a} 64 64)"/>')
    svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 128 128">\n'
           '  <!-- Settings: a round dark button with a white gear. -->\n'
           '  <circle cx="64" cy="64" r="62" fill="#1d2b4c" fill-opacity="0.7"/>\n  '
           + "\n  ".join(teeth) +
           '\n  <circle cx="64" cy="64" r="28" fill="#ffffff"/>\n'
           '  <circle cx="64" cy="64" r="11" fill="#1d2b4c"/>\n</svg>\n')
    with open(os.path.join(ROOT, "Sprites", "UI", "Gear.svg"), "w") as f:
        f.write(svg)


def hud_gear():
    """The gear on the in-game HUD, under the restart button at the right edge."""
    path = os.path.join(ROOT, "UI", "InGamePanel.json")
    with open(path) as f:
        data = json.load(f)
    root = data["objects"][0]
    root["children"] = [c for c in root["children"] if c.get("id") != "settingsButton"]
    root["children"].append(obj("Settings Button", [
        rt((-95, -385), (130, 130), anchor=(1, 1)), image(WHITE, sprite="Sprites/UI/Gear", raycast=True),
        {"type": "ZorButton", "fields": {"clickSound": CLICK}}], id="settingsButton"))
    for c in root["components"]:
        if c["type"] == "InGamePanel":
            c["fields"]["_settingsButton"] = {"ref": "settingsButton:ZorButton"}
    for c in root["children"]:
        if c.get("id") == "restartButton":
            for comp in c["components"]:
                if comp["type"] == "Button":
                    comp["fields"]["clickSound"] = CLICK
    write("UI/InGamePanel", data)


def navigation_in_screens():
    """The popup and overlay managers, the dimming manager and the navigation facade in UI/Screens,
    with a canvas above the panels and the tutorial's hand (sorting order 50; the crossfade, 100, stays on
    top) that holds the popups, the overlays and the dimming image."""
    path = os.path.join(ROOT, "UI", "Screens.json")
    with open(path) as f:
        data = json.load(f)
    root = data["objects"][0]
    ours = {"popupManager", "overlayManager", "navigation", "navigationCanvas"}
    root["children"] = [c for c in root["children"] if c.get("id") not in ours]

    def manager(id, name, kind, extra=None):
        fields = {"Variations": {"m_keys": ["Default"], "m_values": [{"m_keys": [], "m_values": []}]}}
        fields.update(extra or {})
        return obj(name, [{"type": kind, "fields": fields}], id=id)

    def slot(name, template, manager_id):
        return obj(name, [rt(stretch=True), {"type": "UiTemplateSlot", "fields": {
            "_template": {"template": template}, "_manager": {"ref": manager_id}}}])

    popups = obj("Popups", [rt(stretch=True)], [
        slot("Settings Popup", "UI/SettingsPopup", "popupManager:PopupManager"),
        slot("Update-Required Popup", "UI/UpdateRequiredPopup", "popupManager:PopupManager"),
        slot("No-Ads Popup", "UI/NoAdsPopup", "popupManager:PopupManager"),
    ], id="popupRoot")
    overlays = obj("Overlays", [rt(stretch=True)], [
        slot("Permission Overlay", "UI/IDFAAuthorizationOverlay", "overlayManager:OverlayManager"),
        slot("Consent Overlay", "UI/ConsentOverlay", "overlayManager:OverlayManager"),
        slot("No-Internet Overlay", "UI/NoInternetOverlay", "overlayManager:OverlayManager"),
        slot("Loading Overlay", "UI/LoadingOverlay", "overlayManager:OverlayManager"),
        slot("Ads-Not-Ready Overlay", "UI/AdsNotReadyOverlay", "overlayManager:OverlayManager"),
    ], id="overlayRoot")
    dim = obj("Dim Background", [rt(stretch=True), {"type": "RawImage", "fields": {"color": [0.04, 0.08, 0.15, 0.7]}}],
              id="dimBackground", active=False)
    canvas = obj("Navigation Canvas", [
        {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0.5, 0.5],
                                             "anchoredPosition": [540, 960], "sizeDelta": [1080, 1920]}},
        {"type": "Canvas", "fields": {"sortingOrder": 50, "scaleMode": "ScaleWithScreenSize",
                                      "referenceResolution": [1080, 1920]}}],
        [popups, overlays, dim], id="navigationCanvas")
    navigation = obj("Navigation", [
        {"type": "BlackenManager", "fields": {
            "_popupRoot": {"ref": "popupRoot"}, "_overlayRoot": {"ref": "overlayRoot"},
            "_backgroundObject": {"ref": "dimBackground"}, "_backgroundObjectImage": {"ref": "dimBackground:RawImage"},
            "_nonBlockedObjects": []}},
        {"type": "QenNavigation", "fields": {
            "PanelManager": {"ref": "panelManager:PanelManager"}, "PopupManager": {"ref": "popupManager:PopupManager"},
            "OverlayManager": {"ref": "overlayManager:OverlayManager"}}},
        {"type": "AdUiController"}], id="navigation")

    kids = root["children"]
    at = next(i for i, c in enumerate(kids) if c.get("id") == "panelManager") + 1
    kids[at:at] = [manager("popupManager", "Popup Manager", "PopupManager",
                           {"_popupsWithTransparentBackground": [],
                            "_panelBlackListDictionary": {"m_keys": [], "m_values": []},
                            "_noDuplicateList": {"List": ["SettingsPopup", "UpdateRequiredPopup", "NoAdsPopup"]}}),
                   manager("overlayManager", "Overlay Manager", "OverlayManager")]
    at = next(i for i, c in enumerate(kids) if c.get("id") == "crossfadeCanvas")
    kids[at:at] = [canvas, navigation]
    with open(path, "w") as f:  # this file keeps its two-space layout
        json.dump(data, f, indent=2)
        f.write("\n")


def game_over_click_sounds():
    """The game-over panel's buttons click like the others."""
    path = os.path.join(ROOT, "UI", "GameOverPanel.json")
    with open(path) as f:
        data = json.load(f)

    def walk(o):
        for c in o.get("components", []):
            if c["type"] == "Button":
                c.setdefault("fields", {})["clickSound"] = CLICK
        for child in o.get("children", []):
            walk(child)

    for o in data["objects"]:
        walk(o)
    write("UI/GameOverPanel", data)


def main():
    write("UI/SettingsPopup", settings_popup())
    write("UI/UpdateRequiredPopup", update_required_popup())
    write("UI/NoAdsPopup", no_ads_popup())
    write("UI/IDFAAuthorizationOverlay", idfa_overlay())
    write("UI/ConsentOverlay", consent_overlay())
    write("UI/NoInternetOverlay", notice_overlay(
        "NoInternetOverlay", "NoInternetOverlay", "NO INTERNET",
        "Check your connection.\nThis closes as soon as you are online.", "?", YELLOW))
    write("UI/LoadingOverlay", notice_overlay(
        "LoadingOverlay", "LoadingOverlay", "LOADING", "Just a moment...", "...", GREEN))
    write("UI/AdsNotReadyOverlay", notice_overlay(
        "AdsNotReadyOverlay", "AdsNotReadyOverlay", "NO VIDEO YET", "No video is ready right now.\nTry again soon!",
        "!", YELLOW, close=True))
    gear_sprite()
    hud_gear()
    navigation_in_screens()
    game_over_click_sounds()


if __name__ == "__main__":
    main()
