import { render } from "solid-js/web";
import "./index.css";

render(() => <main>Tolvane Diagnostic</main>, document.getElementById("root"));
