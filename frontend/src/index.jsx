import { render } from "solid-js/web";
import { DiagnosticApp } from "./app/DiagnosticApp";
import "./index.css";

render(() => <DiagnosticApp />, document.getElementById("root"));
